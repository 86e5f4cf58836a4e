// Control and menu identifiers of the Win32 panel window: each control of the
// core's form table and each entry of its menu gets one by its place there.
// Programs that drive the window find a control by its name and identifier.
#ifndef VELTRIX_WIN32_CONTROL_IDS_H
#define VELTRIX_WIN32_CONTROL_IDS_H

#include <cstddef>
#include <string_view>

#include "form_table.h"

namespace veltrix::win32 {

constexpr int kFirstControlId = 101;
constexpr int kFirstMenuId = 501;

constexpr int ControlId(std::size_t index) { return kFirstControlId + int(index); }
constexpr int MenuId(std::size_t index) { return kFirstMenuId + int(index); }

// The identifier of a control or menu entry by its name on the form; 0 for none.
constexpr int IdOfName(std::string_view name) {
    const std::size_t control = core::IndexOfControl(name);
    if (control < core::kFormControlCount) return ControlId(control);
    const std::size_t menu = core::IndexOfMenu(name);
    return menu < core::kFormMenuCount ? MenuId(menu) : 0;
}

// The name on the form of a control identifier; null for none.
constexpr const char *ControlName(int id) {
    const int index = id - kFirstControlId;
    return index >= 0 && index < int(core::kFormControlCount) ? core::kFormControls[index].name : nullptr;
}

}  // namespace veltrix::win32

#endif
