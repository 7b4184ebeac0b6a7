// The number fields as the user works them: typing, pasting, buttons, arrow keys, leaving.
#include <QClipboard>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include "window_fixture.h"

namespace {

class NumberFieldWidget : public WindowFixture {
  public:
    void SetUp() override {
        WindowFixture::SetUp();
        OpenShown();
    }
    // Gives `field` the focus and replaces its text by typing.
    void Type(qtui::NumberField& field, const char* keys) {
        field.setFocus(Qt::TabFocusReason);
        field.findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(&field, Qt::Key_Delete);
        QTest::keyClicks(&field, keys);
    }
    void Paste(qtui::NumberField& field, const QString& text) {
        field.setFocus(Qt::TabFocusReason);
        field.findChild<QLineEdit*>()->selectAll();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    }
    void Leave() { Find<QWidget>("Button1").setFocus(Qt::TabFocusReason); }
    // A click on the field's own up or down button.
    void ClickButton(qtui::NumberField& field, QStyle::SubControl button) {
        QStyleOptionSpinBox option;
        option.initFrom(&field);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        const QRect rect =
            field.style()->subControlRect(QStyle::CC_SpinBox, &option, button, &field);
        QTest::mouseClick(&field, Qt::LeftButton, {}, rect.center());
    }
    qtui::NumberField& SpinEdit1() { return Find<qtui::NumberField>("SpinEdit1"); }
    qtui::NumberField& SpinEdit2() { return Find<qtui::NumberField>("SpinEdit2"); }
};

}  // namespace

TEST_F(NumberFieldWidget, LeavingTheReadTimeoutPutsANumberBackIntoItsRange) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const auto& c : {Case{"500", "200"}, Case{"0", "1"}, Case{"-7", "1"}, Case{"77", "77"}}) {
        Type(SpinEdit1(), c.typed);
        EXPECT_EQ(SpinEdit1().Text(), c.typed) << "before leaving";
        Leave();
        EXPECT_EQ(SpinEdit1().Text(), c.shown) << c.typed;
    }
}

TEST_F(NumberFieldWidget, TypingTakesOnlyTheCharactersOfASignedNumber) {
    Type(SpinEdit2(), "-1a2b.3 4");
    EXPECT_EQ(SpinEdit2().Text(), "-1234");
    Type(SpinEdit2(), "-5");
    Leave();
    EXPECT_EQ(SpinEdit2().Text(), "-5");
    EXPECT_EQ(SpinEdit2().Value(), -5);
}

TEST_F(NumberFieldWidget, PastedTextStaysAndReadsAsMinValue) {
    Paste(SpinEdit1(), "ten");
    Leave();
    EXPECT_EQ(SpinEdit1().Text(), "ten");
    EXPECT_EQ(SpinEdit1().Value(), 1);
    Paste(SpinEdit2(), "fast");
    EXPECT_EQ(SpinEdit2().Text(), "fast");
    EXPECT_EQ(SpinEdit2().Value(), 0);
}

TEST_F(NumberFieldWidget, ButtonsAndArrowKeysStepByOne) {
    Type(SpinEdit1(), "199");
    QTest::keyClick(&SpinEdit1(), Qt::Key_Up);
    EXPECT_EQ(SpinEdit1().Text(), "200");
    ClickButton(SpinEdit1(), QStyle::SC_SpinBoxUp);
    EXPECT_EQ(SpinEdit1().Text(), "200");
    ClickButton(SpinEdit1(), QStyle::SC_SpinBoxDown);
    EXPECT_EQ(SpinEdit1().Text(), "199");
    QTest::keyClick(&SpinEdit1(), Qt::Key_PageUp);
    EXPECT_EQ(SpinEdit1().Text(), "199");

    Type(SpinEdit2(), "9999999");
    ClickButton(SpinEdit2(), QStyle::SC_SpinBoxUp);
    EXPECT_EQ(SpinEdit2().Text(), "10000000");
    Type(SpinEdit2(), "0");
    QTest::keyClick(&SpinEdit2(), Qt::Key_Down);
    EXPECT_EQ(SpinEdit2().Text(), "-1");
}
