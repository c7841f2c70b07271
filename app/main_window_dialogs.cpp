/*
 * Keeps the main window's questions in one constant table and copies them into a dialog manager.
 * LoadMainWindowDialogs sets the manager's registry path, font, position and colours, then empties
 * its list and adds one body for each row. Rows are copied in table order, so a row's place in the
 * table becomes its place in the manager's list.
 */
#include "app/main_window_dialogs.h"

#include <string>
#include <vector>

namespace pelvor {
namespace {

// The rows fill these fields by position, so moving a field here means moving its value in every
// row.
struct MainWindowDialog {
    const char* RegKey;
    const char* Caption;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    // One of the row's own Buttons in each case; only Dlg_RemovePlugin picks mbNo, the other rows
    // pick mbYes.
    TMsgDlgBtn DefaultButton;
    // True for just the two questions that offer mbYes, mbNo and mbCancel together.
    bool SystemCloseButton;
    // Strings rather than plain pointers, because some rows append a computed run of blanks, such
    // as the 40 that end Dlg_PatchISO.
    std::vector<std::string> HTMLText;
};

// Trailing blanks of the lines are part of the texts the translations are keyed on.
const MainWindowDialog kDialogs[] = {
    {"Dlg_PatchISO",
     "Confirmation",
     mtConfirmation,
     {mbYes, mbNo, mbCancel},
     mbYes, // Return keeps the changed image; Escape and Cancel cancel the burn
     true,
     {"<P align=\"center\">Original ISO structure has been modified....<BR>",
      "<BR><B>Do you want to backup this new ISO image on hard drive?</B>     </P>" +
          std::string(40, ' ')}},
    {"Dlg_SwitchToMultisession",
     "Confirmation",
     mtConfirmation,
     {mbYes, mbNo},
     mbYes,
     false,
     {"<P align=\"center\">Selected burner contain an opened multisession disk.<BR>",
      "If you want to keep already burnt data and add another sessions, you must switch to "
      "multisession project mode.</P>",
      "<BR><B>Do you want to switch to multisession mode now?</B> "}},
    {"Dlg_RemoveEntry",
     "Confirmation",
     mtConfirmation,
     {mbYes, mbCancel},
     mbYes,
     false,
     {"<BR><B><P align=\"center\">Are you sure you want to remove this entry?</P> </B>  "}},
    {"Dlg_CloseMultisession",
     "Confirmation",
     mtConfirmation,
     {mbYes, mbNo, mbCancel},
     mbYes,
     true,
     {"You are starting to add a new session on a multisession disk.", "",
      "Do you want to close this disk after burn?" + std::string(19, ' ')}},
    {"Dlg_RemovePlugin",
     "Multimedia plugin",
     mtConfirmation,
     {mbYes, mbNo},
     mbNo,
     false,
     {"<P align=\"center\">The file(s) you want to remove is a part of the Zel Media Player "
      "plugin...<BR><BR>",
      "<B>Do you want to remove it from project?</B></P>"}},
    // Translation files address the definitions by their place: a new one comes last.
    {"Dlg_ClearProject",
     "Confirmation",
     mtConfirmation,
     {mbYes, mbCancel},
     mbYes,
     false,
     {"<BR><B><P align=\"center\">Are you sure you want to remove every entry of the "
      "project?</P></B>"}},
};

} // namespace

void LoadMainWindowDialogs(TCustomZELDialogManager& manager) {
    manager.ApplicationRegistryPath = kManagerRegistryPath;
    manager.Font = {"Tahoma", -12, clWindowText};
    manager.Position = poMainFormCenter;
    manager.ColorInsde = clWhite;
    manager.ColorOutside = clBtnFace;
    manager.ColorSplitter = clNone;
    // Emptied before the loop, so that a second call gives the same list instead of every question
    // twice.
    manager.Dialogs.Clear();
    for (const MainWindowDialog& dialog : kDialogs) {
        // Each body is filled completely before the next Add, so no reference is used after the
        // list has grown.
        TZELDialogsBody& body = manager.Dialogs.Add();
        body.RegKey = dialog.RegKey;
        body.Caption = dialog.Caption;
        body.StoreDialogType(dialog.Type);
        body.Buttons = dialog.Buttons;
        body.DefaultButton = dialog.DefaultButton;
        body.DisplaySystemCloseButton = dialog.SystemCloseButton;
        body.DlgCheckBox.Visible = false;
        body.HTMLText = dialog.HTMLText;
    }
}

} // namespace pelvor
