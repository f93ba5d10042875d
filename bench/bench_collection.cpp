// The collection view on a folder of many images (bench/make-collection.sh writes one):
// the time from opening the view until every row is shown, the process's peak memory
// then, and the time to sort the table by each column. Runs on Qt's offscreen platform
// with a throwaway settings store.
//
//   quilvane_bench_collection DIR [THREADS]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CollectionModel.h"
#include "CollectionWindow.h"
#include "Main.h"

namespace {

long PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [THREADS]\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
  TfrmMain window;
  const long before = PeakMB();

  QElapsedTimer clock;
  clock.start();
  auto* view = new TfrmCollection(window.Workspace(), QString::fromLocal8Bit(argv[1]), &window, threads);
  view->show();
  while (view->Reading()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  // Until the last rows are painted.
  QApplication::processEvents();
  view->tblImages->viewport()->repaint();
  const double shown = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("rows %d, shown in %.3f s, peak %ld MB (the window alone %ld MB)\n", view->Model->rowCount(), shown,
              PeakMB(), before);

  double worst = 0;
  int worstColumn = 0;
  for (int c = 0; c < CollectionColumnCount; ++c)
    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
      clock.restart();
      view->tblImages->sortByColumn(c, order);
      QApplication::processEvents();
      view->tblImages->viewport()->repaint();
      const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      std::printf("sort %-18s %s %7.1f ms\n", TCollectionModel::ColumnTitle(c).toUtf8().constData(),
                  order == Qt::AscendingOrder ? "up  " : "down", ms);
      if (ms > worst) {
        worst = ms;
        worstColumn = c;
      }
    }
  clock.restart();
  view->edtFilter->setText("damaged:yes");
  QApplication::processEvents();
  const double filtered = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  std::printf("slowest sort %.1f ms (%s); filter damaged:yes %.1f ms, %d rows\n", worst,
              TCollectionModel::ColumnTitle(worstColumn).toUtf8().constData(), filtered, view->Proxy->rowCount());
  return 0;
}
