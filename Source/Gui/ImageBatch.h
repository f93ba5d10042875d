#pragma once
// Opening many image files at once: one batch for the window, and a progress box with
// Cancel when it takes a while.

#include <QStringList>
#include <functional>

class QTreeWidget;
class TWorkspace;

// Opens Files in turn into Workspace; of several, a few per core are read ahead on other
// threads and added in the order given. Of several files, "Opening 12 of 1000 images…"
// shows once that takes about half a second; Cancel stops before the next file and
// keeps those open. A file that cannot be read is reported and the rest still open: of
// several files, every problem in one box once the progress box has closed (or in the
// one box of the held reports while the window is being built). A file
// only the window can open (a raw image whose geometry it asks) opens in its turn.
// Returns how many files were tried.
int OpenImageFiles(TWorkspace& Workspace, const QStringList& Files);
// The arguments that name image or archive files, as a command line opens them.
QStringList ImageFiles(const QStringList& Arguments);

// While a batch runs, Tree gets branches but no selection; at its end the newest image
// added is selected, or Update runs when none was (a batch of closes). Once images have
// closed, the memory freed is given back to the system.
void FollowBatches(TWorkspace& Workspace, QTreeWidget* Tree, std::function<void()> Update);
