#pragma once
#include "ui/form1.h"

// The form's 21 components, each made by a toolkit's window in the form's declared order (a
// braced list is evaluated left to right). `make` has MakeLabel, MakeTimer, MakeButton,
// MakeNumberField, MakeComboBox and MakeCheckBox, each returning the control it made.
template <typename Make>
TForm1Components MakeForm1Components(Make& make) {
    return {make.MakeLabel("Label1"),
            make.MakeLabel("Label2"),
            make.MakeTimer(),
            make.MakeLabel("Label3"),
            make.MakeLabel("Label4"),
            make.MakeButton("Button1"),
            make.MakeButton("Button2"),
            make.MakeLabel("Label7"),
            make.MakeNumberField("SpinEdit1"),
            make.MakeComboBox("ComboBox1"),
            make.MakeLabel("Label8"),
            make.MakeLabel("Label9"),
            make.MakeNumberField("SpinEdit2"),
            make.MakeCheckBox("CheckBox1"),
            make.MakeCheckBox("CheckBox2"),
            make.MakeLabel("Label10"),
            make.MakeComboBox("ComboBox2"),
            make.MakeLabel("Label11"),
            make.MakeComboBox("ComboBox3"),
            make.MakeLabel("Label12"),
            make.MakeComboBox("ComboBox4")};
}
