// Control identifiers of the Win32 panel window, and the form's names for
// them: programs that drive the window find a control by its identifier.
#ifndef VELTRIX_WIN32_CONTROL_IDS_H
#define VELTRIX_WIN32_CONTROL_IDS_H

namespace veltrix::win32 {

// Each group starts at a fixed number and counts up from there, so ID_Text1_3 is 104 and
// ID_Command1_1 is 202. Inserting a name inside a group shifts those after it, which breaks
// programs that use the numbers; a new name belongs at the end of its group.
enum ControlId : int {
    // Text boxes.
    ID_Text1_0 = 101, ID_Text1_1, ID_Text1_2, ID_Text1_3, ID_Text8_0, ID_Text8_1, ID_Text9,
    ID_Text6_0, ID_Text6_1, ID_Text7_0, ID_Text10_0, ID_Text2, ID_Text4, ID_Text5, ID_Text3,
    // Buttons.
    ID_Command1_0 = 201, ID_Command1_1, ID_Command2_0, ID_Command3_0, ID_Command3_1, ID_Command3_2,
    ID_Command3_3, ID_Command7_0, ID_Command7_1, ID_Command8_0, ID_Command8_1, ID_Command9_0,
    ID_Command9_1, ID_Command4, ID_Command5, ID_Command6,
    // Lists.
    ID_Combo1 = 301, ID_Combo2_0, ID_Combo2_1, ID_Combo3, ID_Combo4,
    // Labels.
    ID_Label3_0 = 401, ID_Label3_1, ID_Label9_0, ID_Label6_0, ID_Label6_1, ID_Label8_0, ID_Label5,
    ID_Label7, ID_Label1, ID_Label4, ID_Label2,
    // Menu item.
    ID_mnuQuit = 501,
};

// Pairs a form name, with its array index in brackets, with the identifier of the control.
struct NamedControl {
    const char *name;
    int id;
};

// Has no end marker, so walk it with a range-based for. The menu item ID_mnuQuit is left out: it
// is not a child window and cannot be found as one. A control added to the enum needs its own
// entry here.
inline constexpr NamedControl kNamedControls[] = {
    {"Text1(0)", ID_Text1_0}, {"Text1(1)", ID_Text1_1}, {"Text1(2)", ID_Text1_2},
    {"Text1(3)", ID_Text1_3}, {"Text8(0)", ID_Text8_0}, {"Text8(1)", ID_Text8_1},
    {"Text9", ID_Text9}, {"Text6(0)", ID_Text6_0}, {"Text6(1)", ID_Text6_1},
    {"Text7(0)", ID_Text7_0}, {"Text10(0)", ID_Text10_0}, {"Text2", ID_Text2},
    {"Text4", ID_Text4}, {"Text5", ID_Text5}, {"Text3", ID_Text3},
    {"Command1(0)", ID_Command1_0}, {"Command1(1)", ID_Command1_1}, {"Command2(0)", ID_Command2_0},
    {"Command3(0)", ID_Command3_0}, {"Command3(1)", ID_Command3_1}, {"Command3(2)", ID_Command3_2},
    {"Command3(3)", ID_Command3_3}, {"Command7(0)", ID_Command7_0}, {"Command7(1)", ID_Command7_1},
    {"Command8(0)", ID_Command8_0}, {"Command8(1)", ID_Command8_1}, {"Command9(0)", ID_Command9_0},
    {"Command9(1)", ID_Command9_1}, {"Command4", ID_Command4}, {"Command5", ID_Command5},
    {"Command6", ID_Command6},
    {"Combo1", ID_Combo1}, {"Combo2(0)", ID_Combo2_0}, {"Combo2(1)", ID_Combo2_1},
    {"Combo3", ID_Combo3}, {"Combo4", ID_Combo4},
    {"Label3(0)", ID_Label3_0}, {"Label3(1)", ID_Label3_1}, {"Label9(0)", ID_Label9_0},
    {"Label6(0)", ID_Label6_0}, {"Label6(1)", ID_Label6_1}, {"Label8(0)", ID_Label8_0},
    {"Label5", ID_Label5}, {"Label7", ID_Label7}, {"Label1", ID_Label1}, {"Label4", ID_Label4},
    {"Label2", ID_Label2},
};

}  // namespace veltrix::win32

#endif
