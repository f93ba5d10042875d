#pragma once
// Reads a collection's files into catalogue records on a pool of threads and hands them
// to the window's thread in batches, a few times a second, so the table grows as they are
// read without a signal per image.

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "Catalog.h"

class TCollectionReader : public QObject {
  Q_OBJECT

 public:
  explicit TCollectionReader(QObject* Parent = nullptr);
  // Cancels and waits for the threads: no record is handed on after.
  ~TCollectionReader() override;

  // Walks Paths (folders recursively, an archive's members each a record) and reads
  // every image met. Threads 0: one per core.
  void Start(const QStringList& Paths, int Threads = 0);
  // Stops before the next file, and inside an archive before its next member; an image
  // being read is read to its end. The records handed on so far stay.
  void Cancel();
  bool Running() const { return FRunning; }
  bool Cancelled() const;
  // Files found by the walk (0 until it ends) and files read so far.
  int FilesFound() const;
  int FilesRead() const;

 public:
  // Each batch of records read, in the window's thread; they may be moved from.
  std::function<void(std::vector<quilvane::TCatalogRecord>& Records)> OnRecords;

 signals:
  void progress(int Read, int Found);
  void finished();

 private:
  struct TShared;
  void Drain();
  std::shared_ptr<TShared> FShared;
  QThreadPool FPool;
  QTimer FTimer;
  bool FRunning = false;
  bool FWorkersStarted = false;
  int FThreads = 1;
};
