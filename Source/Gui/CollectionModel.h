#pragma once
// The collection view's table: one row per catalogue record (an archive's members each
// one), held in a plain vector with its sort keys worked out once as the row arrives, so
// sorting 10,000 rows compares numbers and prepared strings; the filter proxy over it
// reads the same keys.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <vector>

#include "Catalog.h"

// The table's columns, in order.
enum TCollectionColumn : int {
  ccPath,
  ccMember,
  ccCopies,  // how many rows hold the same disk: beside the name, where it is seen
  ccContainer,
  ccVariant,
  ccLayout,  // sides × tracks
  ccFormat,
  ccProtection,
  ccBoot,
  ccDamaged,  // yes, no, or unreadable
  ccProblem,  // the damage's first reason, or why the file could not be read
  ccFileSystem,
  ccFiles,
  ccFree,
  ccDiskHash,  // shortened to 12 digits
  CollectionColumnCount
};

struct TCollectionRow {
  quilvane::TCatalogRecord Record;  // Files emptied: the names live on in Haystack
  QString Path;                     // as shown: below the collection's folder
  QString Member;
  // What the text filter searches, case folded: the path, the member and every file name.
  QString Haystack;
  // Text columns' keys, case folded (empty where the column has no value).
  std::array<QString, CollectionColumnCount> Keys;
  int Copies = 1;  // rows whose disk hash is this one's (1 for an unreadable file)
};

class TCollectionModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Paths are shown below Root (the folder read), the rest of their name kept.
  explicit TCollectionModel(QString Root, QObject* Parent = nullptr);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

  // Adds the records read since the last batch as rows at the end, in one insertion;
  // rows of a disk met before get their copy count raised.
  void Append(std::vector<quilvane::TCatalogRecord> Records);
  const TCollectionRow& Row(int Index) const { return FRows[static_cast<size_t>(Index)]; }
  // Whether row A sorts before row B by Column: the keys only, never the shown text.
  bool Less(int A, int B, int Column) const;
  // The name the window gives the row's image: the file, or "file: member".
  QString ImageName(int Index) const;
  static QString ColumnTitle(int Column);

 private:
  QString Cell(const TCollectionRow& Row, int Column) const;
  QString FRoot;
  std::vector<TCollectionRow> FRows;
  // The rows of each disk hash met (unreadable files join none).
  std::map<quilvane::TSha256Digest, std::vector<int>> FDisks;
};

// The filter box's words, all of which a row must match (case ignored):
//   a plain word           in the path, the member or a file name on the disk
//   format:WORD            in the format's name; format:none for no layout found
//   protection:WORD        in the protection's name; protection:yes / protection:no
//   damaged:yes|no         damaged in the reading (an unreadable file is damaged:yes)
//   unreadable:yes|no      the file could not be read at all
//   copies:yes|no          another row holds the same disk (dup: is the same)
//   fs:WORD                in the file system's name; fs:none for none
//   container:WORD         in the container's name ("zip", "IMD", "Extended DSK")
// A word may be quoted to hold blanks (protection:"unknown copy"); a leading '-'
// keeps the rows that do not match it.
struct TCollectionTerm {
  QString Key;  // empty for a plain word
  QString Value;
  bool Negated = false;
};
std::vector<TCollectionTerm> ParseCollectionFilter(const QString& Text);
// An unknown key, named for the box's tooltip; empty when every key is known.
QString UnknownCollectionKey(const std::vector<TCollectionTerm>& Terms);
bool MatchesCollectionRow(const TCollectionRow& Row, const std::vector<TCollectionTerm>& Terms);

class TCollectionProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit TCollectionProxy(TCollectionModel& Model, QObject* Parent = nullptr);
  void SetFilterText(const QString& Text);
  const std::vector<TCollectionTerm>& Terms() const { return FTerms; }
  // The source rows shown, in the order shown.
  std::vector<int> ShownRows() const;

 protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

 private:
  TCollectionModel& FModel;
  std::vector<TCollectionTerm> FTerms;
};

// The rows as catalog --csv writes them: the same header and columns, UTF-8.
QByteArray CollectionCsv(const TCollectionModel& Model, const std::vector<int>& Rows);
