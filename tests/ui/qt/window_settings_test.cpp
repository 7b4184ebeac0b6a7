// tarvel.ini as the real window reads it at start-up: what is no settings file, and values too
// long to quote.
#include <sys/stat.h>

#include <QMessageBox>
#include <QTimer>

#include "support/file_bytes.h"
#include "window_fixture.h"

namespace {

class WindowSettings : public WindowFixture {
  public:
    std::string SettingsPath() const { return dir.Path() + "tarvel.ini"; }
    void WriteSettings(std::string_view bytes) const { WriteFileBytes(SettingsPath(), bytes); }
    std::string ReadSettings() const { return ReadFileBytes(SettingsPath()); }
    // What the controls show, in the file's order.
    std::vector<std::string> Shown() {
        return {Find<qtui::ComboBox>("ComboBox1").Text(),
                Find<qtui::NumberField>("SpinEdit1").Text(),
                Find<qtui::NumberField>("SpinEdit2").Text(),
                Find<qtui::ComboBox>("ComboBox2").Text(),
                Find<qtui::ComboBox>("ComboBox3").Text(),
                Find<qtui::ComboBox>("ComboBox4").Text(),
                Find<qtui::CheckBox>("CheckBox1").Checked() ? "ticked" : "not ticked",
                Find<qtui::CheckBox>("CheckBox2").Checked() ? "ticked" : "not ticked"};
    }
    static std::vector<std::string> Defaults() {
        return {"COM1", "10", "10400", "8BIT", "NO", "1", "ticked", "not ticked"};
    }
};

}  // namespace

// Were the fifo waited for, this test would hang until ctest's timeout failed it.
TEST_F(WindowSettings, AFifoIsNamedInTheErrorBoxTheWindowOpensWithDefaultsAndCloseReplacesIt) {
    ASSERT_EQ(::mkfifo(SettingsPath().c_str(), 0600), 0);
    OpenShown();
    EXPECT_EQ(errorBox.messages, std::vector<std::string>{"Cannot open file \"" + SettingsPath() +
                                                          "\". Invalid argument"});
    EXPECT_EQ(Shown(), Defaults());
    window->close();
    EXPECT_EQ(ReadSettings(), "COM1\r\n10\r\n10400\r\n1\r\n0\r\n0\r\n-1\r\n0\r\n");
}

TEST_F(WindowSettings, TheRealErrorBoxQuotesACutExcerptOfAValueAsLongAsTheFileAllows) {
    WriteSettings("COM1\r\n" + std::string(65000, 'x') + "\r\n9600\r\n");
    qtui::ErrorBox realBox;
    QString boxText;
    // The box is modal: read it and close it once it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->close();
        }
    });
    answer.start(10);
    TForm1Services services{realBox};
    services.folders = [this] { return platform::ProgramFolders{dir.Path(), dir.Path()}; };
    services.deviceNames = [] { return std::vector<platform::SerialDevice>{}; };
    window = std::make_unique<qtui::MainWindow>(std::move(services));
    EXPECT_EQ(boxText, "'" + QString(40, u'x') + "...' is not a valid integer value");
    EXPECT_EQ(Shown(), Defaults());
}

TEST_F(WindowSettings, APortLineAsLongAsTheFileAllowsIsShownAndSavedWhole) {
    const std::string file =
        std::string(65000, 'p') + "\xE9\r\n10\r\n10400\r\n1\r\n0\r\n0\r\n-1\r\n0\r\n";
    WriteSettings(file);
    OpenShown();
    EXPECT_TRUE(errorBox.messages.empty());
    EXPECT_EQ(Find<QComboBox>("ComboBox1").currentText().size(), 65001);
    window->close();
    const std::string saved = ReadSettings();
    EXPECT_TRUE(saved == file) << saved.size() << " bytes saved of " << file.size();
}
