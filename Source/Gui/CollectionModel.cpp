/*
 * Holds catalogued disk images as table rows, and sorts, filters and exports them. Append turns
 * each record into a row once, storing case-folded keys and a search text, and uses FDisks to keep
 * the copy counts of equal disks current. TCollectionProxy asks Less for the order and
 * MatchesCollectionRow for the rows to show, and both read the stored row directly, not through
 * data(). Filter text becomes a list of terms that a row must satisfy together. Less, ShownRows
 * and CollectionCsv use the model's row numbers, not the view's.
 */
#include "CollectionModel.h"

#include <QDir>
#include <algorithm>

#include "GuiUtils.h"

using namespace quilvane;

namespace {

constexpr int ShortHash = 12;

// Indexed by column number, so the order here must follow the cc constants.
const char* const Titles[CollectionColumnCount] = {
    "Path",   "Member",     "Copies",   "Container", "Variant", "Sides \u00d7 tracks",
    "Format", "Protection", "Boots",    "Damaged",   "Problem", "File system",
    "Files",  "Free KB",    "Disk hash"};

QString Folded(const QString& Text) { return Text.toCaseFolded(); }

// A number column's key: unknown values sort before every known one.
int64_t NumberKey(const TCollectionRow& Row, int Column) {
  const TCatalogRecord& r = Row.Record;
  // An unreadable image gets the same low key in every number column, so these rows gather at one
  // end.
  if (!r.Ok()) return -2;
  switch (Column) {
    case ccLayout:
      // Sides weigh more than tracks: 1 × 80 gives 1080 and 2 × 40 gives 2040. This holds while
      // Tracks stays below 1000.
      return int64_t{r.Sides} * 1000 + r.Tracks;
    case ccDamaged:
      return r.Damaged ? 1 : 0;
    case ccFiles:
      return r.FileCount;
    case ccFree:
      // Compared in bytes although the cell shows whole KB, so 1100 and 1500 both show as 1 but
      // still sort apart.
      return r.FreeBytes;
    case ccCopies:
      return Row.Copies;
    default:
      return 0;
  }
}

// Must name the same columns as the cases in NumberKey: one listed only here would get key 0 for
// each readable row. Append stores no text key for these columns.
bool IsNumberColumn(int Column) {
  return Column == ccLayout || Column == ccDamaged || Column == ccFiles || Column == ccFree || Column == ccCopies;
}

}  // namespace

TCollectionModel::TCollectionModel(QString Root, QObject* Parent)
    : QAbstractTableModel(Parent), FRoot(QDir::cleanPath(std::move(Root))) {}

int TCollectionModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TCollectionModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : CollectionColumnCount;
}

QString TCollectionModel::ColumnTitle(int Column) {
  return Column >= 0 && Column < CollectionColumnCount ? QString::fromUtf8(Titles[Column]) : QString();
}

QVariant TCollectionModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(Section, Orientation, Role);
  return ColumnTitle(Section);
}

// The text shown for a column, and also the source of the folded keys, so changing the wording
// here changes how the column sorts and what the filter finds in it.
QString TCollectionModel::Cell(const TCollectionRow& Row, int Column) const {
  const TCatalogRecord& r = Row.Record;
  const bool ok = r.Ok();
  switch (Column) {
    case ccPath:
      return Row.Path;
    case ccMember:
      return Row.Member;
    case ccContainer:
      return Latin1(r.Container);
    case ccVariant:
      return Latin1(r.Variant);
    case ccLayout:
      return ok ? QString("%1 \u00d7 %2").arg(r.Sides).arg(r.Tracks) : QString();
    case ccFormat:
      return Latin1(r.Format);
    case ccProtection:
      return Latin1(r.Protection);
    case ccBoot:
      return Latin1(r.Boot);
    case ccDamaged:
      return !ok ? QString("unreadable") : r.Damaged ? QString("yes") : QString("no");
    case ccProblem:
      return ok ? Latin1(r.Damage) : PathText(r.Error);
    case ccFileSystem:
      return Latin1(r.FileSystem);
    case ccFiles:
      return r.FileCount >= 0 ? QString::number(r.FileCount) : QString();
    case ccFree:
      return r.FreeBytes >= 0 ? QString::number(r.FreeBytes / 1024) : QString();
    case ccDiskHash:
      return ok ? QString::fromLatin1(DigestHex(r.DiskHash).substr(0, ShortHash)) : QString();
    case ccCopies:
      return Row.Copies > 1 ? QString::number(Row.Copies) : QString();
    default:
      return {};
  }
}

QVariant TCollectionModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TCollectionRow& row = FRows[static_cast<size_t>(Index.row())];
  switch (Role) {
    case Qt::DisplayRole:
      return Cell(row, Index.column());
    case Qt::ToolTipRole:
      if (Index.column() == ccPath) return QDir::toNativeSeparators(PathText(row.Record.Path));
      if (Index.column() == ccDiskHash && row.Record.Ok()) return QString::fromLatin1(DigestHex(row.Record.DiskHash));
      // A cell cut short by its column's width shows whole in its tooltip.
      return Cell(row, Index.column());
    case Qt::TextAlignmentRole:
      // Damaged sorts as a number but shows words, so it keeps the default alignment.
      if (IsNumberColumn(Index.column()) && Index.column() != ccDamaged)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

void TCollectionModel::Append(std::vector<TCatalogRecord> Records) {
  if (Records.empty()) return;
  const int first = rowCount();
  // The closing slash keeps a root of /disks from matching /disks2/a.dsk. cleanPath leaves a slash
  // only on a bare root directory, where a second one would never match.
  const QString prefix = FRoot.endsWith('/') ? FRoot : FRoot + '/';
  beginInsertRows({}, first, first + static_cast<int>(Records.size()) - 1);
  int lowestChanged = first;
  for (TCatalogRecord& record : Records) {
    TCollectionRow row;
    row.Path = PathText(record.Path);
    if (row.Path.startsWith(prefix)) row.Path.remove(0, prefix.size());
    row.Member = PathText(record.Member);
    // The line breaks keep a filter word from matching across the end of one name and the start of
    // the next.
    QString haystack = row.Path + '\n' + row.Member;
    for (const std::string& name : record.Files) haystack += '\n' + Latin1(name);
    row.Haystack = Folded(haystack);
    // The names are in the haystack; a collection of thousands need not hold them twice.
    record.Files = {};
    // Must come before the keys are filled in, since Cell reads row.Record.
    row.Record = std::move(record);
    for (int c = 0; c < CollectionColumnCount; ++c)
      if (!IsNumberColumn(c) && c != ccDiskHash) row.Keys[static_cast<size_t>(c)] = Folded(Cell(row, c));
    const int index = static_cast<int>(FRows.size());
    // Only readable images count as copies of each other; unreadable ones never enter FDisks.
    if (row.Record.Ok()) {
      std::vector<int>& same = FDisks[row.Record.DiskHash];
      same.push_back(index);
      row.Copies = static_cast<int>(same.size());
      for (const int other : same) {
        // The new row is in the list already but not yet in FRows, so indexing it here would run
        // past the end.
        if (other == index) continue;
        // Earlier copies are raised to the new count: when a third copy arrives, the first two go
        // from 2 to 3.
        FRows[static_cast<size_t>(other)].Copies = row.Copies;
        lowestChanged = std::min(lowestChanged, other);
      }
    }
    FRows.push_back(std::move(row));
  }
  endInsertRows();
  // Rows that were there before need their own signal, since the insertion announces only new
  // ones. One range covers them: with 10 old rows and copies found at 3 and 7, rows 3 to 9 are
  // reported. It waits for endInsertRows so that no view hears of changes in the middle of an
  // insertion.
  if (lowestChanged < first) emit dataChanged(index(lowestChanged, ccCopies), index(first - 1, ccCopies));
}

// Orders two model rows by the column, then by path and member, then by row number. That last step
// means two different rows never compare equal, so the order doesn't depend on the sort algorithm.
bool TCollectionModel::Less(int A, int B, int Column) const {
  const TCollectionRow& a = FRows[static_cast<size_t>(A)];
  const TCollectionRow& b = FRows[static_cast<size_t>(B)];
  if (IsNumberColumn(Column)) {
    const int64_t x = NumberKey(a, Column), y = NumberKey(b, Column);
    if (x != y) return x < y;
    // The copies of one disk together.
    if (Column == ccCopies && a.Record.Ok() && b.Record.Ok() && a.Record.DiskHash != b.Record.DiskHash)
      return a.Record.DiskHash < b.Record.DiskHash;
  } else if (Column == ccDiskHash) {
    // Unreadable images come first; their hash says nothing about a disk, and the cell is blank.
    if (a.Record.Ok() != b.Record.Ok()) return !a.Record.Ok();
    if (a.Record.DiskHash != b.Record.DiskHash) return a.Record.DiskHash < b.Record.DiskHash;
  } else {
    const QString& x = a.Keys[static_cast<size_t>(Column)];
    const QString& y = b.Keys[static_cast<size_t>(Column)];
    if (const int c = x.compare(y); c != 0) return c < 0;
  }
  // Ties keep the images in path order, then the order read.
  if (Column != ccPath) {
    if (const int c = a.Keys[ccPath].compare(b.Keys[ccPath]); c != 0) return c < 0;
    if (const int c = a.Keys[ccMember].compare(b.Keys[ccMember]); c != 0) return c < 0;
  } else if (const int c = a.Keys[ccMember].compare(b.Keys[ccMember]); c != 0) {
    return c < 0;
  }
  return A < B;
}

QString TCollectionModel::ImageName(int Index) const {
  const TCatalogRecord& r = Row(Index).Record;
  return r.Member.empty() ? PathText(r.Path) : PathText(r.Path + ": " + r.Member);
}

// ---- the filter ---------------------------------------------------------------------

std::vector<TCollectionTerm> ParseCollectionFilter(const QString& Text) {
  // Splits at spaces outside quotes. For example, -format:"two words" gives one negated term with
  // key format and value two words. The quotes are dropped, and one left open runs to the end of
  // the text.
  std::vector<TCollectionTerm> terms;
  QString word;
  bool quoted = false, any = false;
  auto finish = [&] {
    // Guards against runs of spaces, which would otherwise each end an empty word.
    if (!any) return;
    any = false;
    TCollectionTerm term;
    QString w = word;
    word.clear();
    // A lone minus is an ordinary word, not a negation of nothing.
    if (w.startsWith('-') && w.size() > 1) {
      term.Negated = true;
      w.remove(0, 1);
    }
    const qsizetype colon = w.indexOf(':');
    // Only the first colon splits, so a:b:c has key a and value b:c. A word that starts with a
    // colon has no key and is searched for as it stands.
    if (colon > 0) {
      term.Key = Folded(w.left(colon));
      term.Value = Folded(w.mid(colon + 1));
    } else {
      term.Value = Folded(w);
    }
    // A bare pair of quotes leaves neither key nor value and is dropped.
    if (!term.Key.isEmpty() || !term.Value.isEmpty()) terms.push_back(std::move(term));
  };
  for (const QChar c : Text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c.isSpace() && !quoted) {
      finish();
    } else {
      word += c;
      any = true;
    }
  }
  finish();
  return terms;
}

namespace {

// Must list the same keys that TermMatches tests, or UnknownCollectionKey would report a working
// key or pass over an unknown one.
const char* const Keys[] = {"format", "protection", "damaged", "unreadable", "copies", "dup", "fs", "container"};

// Any other value gives false whatever Fact is, so damaged:maybe matches no row, and its negation
// matches every row.
bool YesNo(const QString& Value, bool Fact) {
  if (Value == "yes" || Value == "y" || Value == "true" || Value == "1") return Fact;
  if (Value == "no" || Value == "n" || Value == "false" || Value == "0") return !Fact;
  return false;
}

// In the field's key; "none" for an empty one, yes/no for whether it has one.
bool TextMatch(const QString& Key, const QString& Value) {
  // While the user has typed only format: the term accepts every row.
  if (Value.isEmpty()) return true;
  if (Value == "none") return Key.isEmpty();
  // yes/no asks whether there is one: "Unknown copy protection" holds "no" but is one.
  if (Value == "yes" || Value == "no") return YesNo(Value, !Key.isEmpty());
  return Key.contains(Value);
}

// Term's key and value are folded, and so are the row's keys and haystack, so plain comparisons
// here ignore case. Negation is left to MatchesCollectionRow.
bool TermMatches(const TCollectionRow& Row, const TCollectionTerm& Term) {
  const TCatalogRecord& r = Row.Record;
  if (Term.Key.isEmpty()) return Row.Haystack.contains(Term.Value);
  if (Term.Key == "format") return TextMatch(Row.Keys[ccFormat], Term.Value);
  if (Term.Key == "protection") return TextMatch(Row.Keys[ccProtection], Term.Value);
  if (Term.Key == "fs") return TextMatch(Row.Keys[ccFileSystem], Term.Value);
  if (Term.Key == "container") return TextMatch(Row.Keys[ccContainer], Term.Value);
  if (Term.Key == "damaged") return YesNo(Term.Value, !r.Ok() || r.Damaged);
  if (Term.Key == "unreadable") return YesNo(Term.Value, !r.Ok());
  if (Term.Key == "copies" || Term.Key == "dup") return YesNo(Term.Value, Row.Copies > 1);
  // An unknown key is a plain word, colon and all: a file name may hold one.
  return Row.Haystack.contains(Term.Key + ':' + Term.Value);
}

}  // namespace

// Gives the first key not in Keys, case-folded, or an empty string. Such a term still filters, as
// plain text.
QString UnknownCollectionKey(const std::vector<TCollectionTerm>& Terms) {
  for (const TCollectionTerm& term : Terms)
    if (!term.Key.isEmpty() && std::none_of(std::begin(Keys), std::end(Keys),
                                            [&](const char* Known) { return term.Key == QLatin1String(Known); }))
      return term.Key;
  return {};
}

// The != turns the result round for a negated term. With no terms every row matches.
bool MatchesCollectionRow(const TCollectionRow& Row, const std::vector<TCollectionTerm>& Terms) {
  return std::all_of(Terms.begin(), Terms.end(),
                     [&](const TCollectionTerm& Term) { return TermMatches(Row, Term) != Term.Negated; });
}

TCollectionProxy::TCollectionProxy(TCollectionModel& Model, QObject* Parent)
    : QSortFilterProxyModel(Parent), FModel(Model) {
  setSourceModel(&Model);
  // Makes the proxy sort and filter again when the model reports changes, so a row whose copy
  // count rises can appear under dup:yes.
  setDynamicSortFilter(true);
}

void TCollectionProxy::SetFilterText(const QString& Text) {
  FTerms = ParseCollectionFilter(Text);
  // Comes after FTerms is replaced, because it makes the proxy call filterAcceptsRow, which reads
  // them.
  invalidateRowsFilter();
}

bool TCollectionProxy::filterAcceptsRow(int SourceRow, const QModelIndex&) const {
  return FTerms.empty() || MatchesCollectionRow(FModel.Row(SourceRow), FTerms);
}

bool TCollectionProxy::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  // The proxy passes source indexes here, so their rows can go straight to the model.
  return FModel.Less(Left.row(), Right.row(), Left.column());
}

// Lists the visible rows in view order but by model row number, the numbering that CollectionCsv
// expects.
std::vector<int> TCollectionProxy::ShownRows() const {
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(rowCount()));
  for (int r = 0; r < rowCount(); ++r) rows.push_back(mapToSource(index(r, 0)).row());
  return rows;
}

// ---- CSV ------------------------------------------------------------------------------

QByteArray CollectionCsv(const TCollectionModel& Model, const std::vector<int>& Rows) {
  // The heading line is written even when Rows is empty; the records follow in the order Rows
  // gives.
  std::string out = std::string(CatalogCsvColumns) + "\n";
  for (const int index : Rows) out += CatalogCsvRow(Model.Row(index).Record) + "\n";
  return QByteArray::fromStdString(out);
}
