// The main window's layout: the shell browser's placement beside the project panel, the
// halves and thirds the panels take on resize, and the list columns filling their rows.
#include <QAction>
#include <QActionGroup>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "app/project_modes.h"
#include "app/ui/controls/column_spread.h"
#include "app/ui/controls/resize_watcher.h"
#include "app/ui/frm_manager_main.h"
#include "drives/ui/zel_optical_drive_selector.h"
#include "foundation/localise_string.h"

namespace pelvor {
namespace {

// The placement actions in menu order, each with the side it puts the browser on.
struct TPlacementRow {
    const char* Action;
    TAlign Align;
};
constexpr TPlacementRow kPlacements[] = {
    {"Act_HideFileExplorer", alNone},       {"Act_FileExplorerOnRight", alRight},
    {"Act_FileExplorerOnLeft", alLeft},     {"Act_FileExplorerOnTop", alTop},
    {"Act_FileExplorerOnBottom", alBottom},
};

bool IsPlacement(TAlign align) {
    return align >= alNone && align <= alRight;
}

// A third of the panel's width for the first widget of a side-by-side splitter.
void GiveFirstAThird(QSplitter& splitter, int panelWidth) {
    const int room = splitter.width() - splitter.handleWidth();
    const int third = panelWidth / 3;
    splitter.setSizes({third, std::max(0, room - third)});
}

} // namespace

void TFrm_ManagerMain::BuildBrowsers() {
    Pnl_Project = takeCentralWidget();
    Pnl_Browsers = new QWidget(this);
    Pnl_Browsers->setObjectName("Pnl_Browsers");
    auto* layout = new QVBoxLayout(Pnl_Browsers);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter_Browsers = new QSplitter(Pnl_Browsers);
    Splitter_Browsers->setObjectName("Splitter_Browsers");
    Splitter_Browsers->setChildrenCollapsible(false);
    layout->addWidget(Splitter_Browsers);
    ShellBrowser = new TShellBrowser(FProject, Splitter_Browsers);
    ShellBrowser->setObjectName("Pnl_ShellBrowser");
    // The shell's files fit in the room the capacity bar shows left.
    ShellBrowser->ListModel().RoomLeft = [this] { return FRoomLeft; };
    Splitter_Browsers->addWidget(Pnl_Project);
    setCentralWidget(Pnl_Browsers);

    auto* group = new QActionGroup(this);
    for (const TPlacementRow& row : kPlacements) {
        QAction* action = Action(row.Action);
        action->setCheckable(true);
        action->setEnabled(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, align = row.Align] {
            UpdateBrowserAlign(align);
            // The choice outlives a reload of the settings (a new project reloads them).
            settings_.Save();
        });
    }
    new TResizeWatcher(*Pnl_Browsers, [this] { FormResize(); });
    new TResizeWatcher(*FViews->vst_Files,
                       [this] { SpreadColumnsToFill(*FViews->vst_Files, FLC_Name); });
    for (QSplitter* splitter : {Splitter_Browsers, ShellBrowser->Spl_Shell})
        connect(splitter, &QSplitter::splitterMoved, this, [this] {
            Splitter_BrowsersMoved();
            KeepSplitterPositions();
        });
    connect(FViews, &QSplitter::splitterMoved, this, [this] { KeepSplitterPositions(); });
    UpdateBrowserAlign(settings_.Man_FileExplorerAlign);
}

void TFrm_ManagerMain::UpdateBrowserAlign(TAlign align) {
    FBrowserAlign = IsPlacement(align) ? align : alRight;
    ShellBrowser->setHidden(FBrowserAlign == alNone);
    const bool vertical = FBrowserAlign == alTop || FBrowserAlign == alBottom;
    Splitter_Browsers->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    const bool browserFirst = FBrowserAlign == alTop || FBrowserAlign == alLeft;
    Splitter_Browsers->insertWidget(browserFirst ? 0 : 1, ShellBrowser);
    for (const TPlacementRow& row : kPlacements)
        if (row.Align == FBrowserAlign) Action(row.Action)->setChecked(true);
    Act_HideFileExplorerUpdate();
    FormResize();
}

void TFrm_ManagerMain::Act_HideFileExplorerUpdate() {
    QAction* hide = Action("Act_HideFileExplorer");
    hide->setText(QString::fromStdString(hide->isChecked()
                                             ? localise_string("Show file explorer")
                                             : localise_string("Hide file explorer")));
}

void TFrm_ManagerMain::FormResize() {
    if (!ShellBrowser->isHidden() && FProject.ProjectMode() != PM_AudioCD) {
        const bool vertical = Splitter_Browsers->orientation() == Qt::Vertical;
        const int room = (vertical ? Splitter_Browsers->height() : Splitter_Browsers->width()) -
                         Splitter_Browsers->handleWidth();
        const int half = vertical ? Pnl_Browsers->height() / 2 : width() / 2;
        const int browser = std::min(half, room);
        QList<int> sizes{browser, std::max(0, room - browser)};
        if (Splitter_Browsers->indexOf(ShellBrowser) != 0) std::swap(sizes[0], sizes[1]);
        Splitter_Browsers->setSizes(sizes);
    }
    Splitter_BrowsersMoved();
    // The panels are laid out anew: no position of the user's stands any more.
    FSplitterSizes = {};
    settings_.Man_FileExplorerAlign = FBrowserAlign;
}

void TFrm_ManagerMain::Splitter_BrowsersMoved() {
    GiveFirstAThird(*FViews, Pnl_Project->width());
    GiveFirstAThird(*ShellBrowser->Spl_Shell, ShellBrowser->width());
}

std::array<QSplitter*, 3> TFrm_ManagerMain::LayoutSplitters() const {
    return {Splitter_Browsers, FViews, ShellBrowser->Spl_Shell};
}

void TFrm_ManagerMain::KeepSplitterPositions() {
    const auto splitters = LayoutSplitters();
    for (std::size_t i = 0; i < splitters.size(); ++i) {
        const QSplitter& splitter = *splitters[i];
        // A hidden panel (the browser, an audio CD's folder tree) has no position to keep.
        bool allShown = true;
        for (int child = 0; child < splitter.count(); ++child)
            allShown = allShown && !splitter.widget(child)->isHidden();
        if (allShown) FSplitterSizes[i] = splitter.sizes();
    }
}

void TFrm_ManagerMain::RestoreSplitterPositions() {
    const bool moved = std::any_of(FSplitterSizes.begin(), FSplitterSizes.end(),
                                   [](const QList<int>& sizes) { return !sizes.isEmpty(); });
    if (!moved) return FormResize();
    // The panels the mode hid give their room back now, not at the next event.
    Pnl_Project->layout()->activate();
    const auto splitters = LayoutSplitters();
    for (std::size_t i = 0; i < splitters.size(); ++i)
        if (!FSplitterSizes[i].isEmpty()) splitters[i]->setSizes(FSplitterSizes[i]);
}

} // namespace pelvor
