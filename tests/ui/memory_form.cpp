#include "memory_form.h"

namespace {

void Build(memory::Label& label, std::string_view name) {
    label.caption = ui::LayoutOf(name).text;
}

void Build(memory::ComboBox& box, std::string_view name) {
    const auto& layout = ui::LayoutOf(name);
    for (auto item : layout.items) box.AddItem(item);
    box.text = layout.text;
    box.index = layout.itemIndex;
}

}  // namespace

MemoryForm::MemoryForm() {
    for (auto [label, name] : {std::pair{&Label1, "Label1"},
                               {&Label2, "Label2"},
                               {&Label3, "Label3"},
                               {&Label4, "Label4"},
                               {&Label7, "Label7"},
                               {&Label8, "Label8"},
                               {&Label9, "Label9"},
                               {&Label10, "Label10"},
                               {&Label11, "Label11"},
                               {&Label12, "Label12"}})
        Build(*label, name);
    Button2.enabled = ui::LayoutOf("Button2").enabled;
    SpinEdit1.SetValue(ui::LayoutOf("SpinEdit1").value);
    SpinEdit2.SetValue(ui::LayoutOf("SpinEdit2").value);
    Build(ComboBox1, "ComboBox1");
    Build(ComboBox2, "ComboBox2");
    Build(ComboBox3, "ComboBox3");
    Build(ComboBox4, "ComboBox4");
    CheckBox1.checked = ui::LayoutOf("CheckBox1").checked;
    CheckBox2.checked = ui::LayoutOf("CheckBox2").checked;
}

TForm1Components MemoryForm::Components() {
    return {Label1,    Label2,    Timer1,    Label3,  Label4,    Button1,   Button2,
            Label7,    SpinEdit1, ComboBox1, Label8,  Label9,    SpinEdit2, CheckBox1,
            CheckBox2, Label10,   ComboBox2, Label11, ComboBox3, Label12,   ComboBox4};
}

std::unique_ptr<TForm1> MemoryForm::MakeForm(TForm1Services services) {
    return std::make_unique<TForm1>(Components(), std::move(services));
}
