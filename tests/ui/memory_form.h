#pragma once
#include <memory>
#include <string>

#include "memory_controls.h"
#include "ui/form1.h"

// The form's 21 components in memory, built with the form's first values, and a TForm1 on them.
struct MemoryForm {
    memory::Label Label1, Label2, Label3, Label4, Label7, Label8, Label9, Label10, Label11, Label12;
    memory::Timer Timer1;
    memory::Button Button1, Button2;
    memory::NumberField SpinEdit1{1, 200}, SpinEdit2{0, 0};
    memory::ComboBox ComboBox1{true}, ComboBox2{false}, ComboBox3{false}, ComboBox4{false};
    memory::CheckBox CheckBox1, CheckBox2;
    memory::ErrorBox errorBox;

    MemoryForm();
    // A TForm1 on these components; `services` must use `errorBox`.
    std::unique_ptr<TForm1> MakeForm(TForm1Services services);
    TForm1Components Components();
};
