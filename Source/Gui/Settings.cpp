#include "Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <iterator>
#include <map>

using namespace quilvane;

namespace {

constexpr const char* Organisation = "Orbrecht";
constexpr const char* Application = "Quilvane";
// The unnamed value of a section; on Windows QSettings maps "Default" to it.
constexpr const char* DefaultValue = "Default";

// A stored value that is missing, of the wrong type or outside [Low, High] reads as
// its default, so an edited store can never make the window divide by zero.
std::optional<int32_t> ReadOptionalInt(const QSettings& Store, const QString& Key, int64_t Low = INT32_MIN,
                                       int64_t High = INT32_MAX) {
  const QVariant value = Store.value(Key);
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  // Works in 64 bits, so the range test sees the number as stored, before it is narrowed to 32
  // bits.
  const qlonglong number = value.toLongLong(&ok);
  if (!ok) {
    // Colours round-trip through an unsigned DWORD on some back ends.
    const qulonglong unsignedNumber = value.toULongLong(&ok);
    if (!ok || unsignedNumber > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(unsignedNumber));
  }
  // Only keys read without a lower bound take the unsigned reading: 4286611584 (0xFF808080)
  // becomes -8355712, the same 32 bits. With bounds of 1 and 255 it counts as missing.
  if (number < Low || number > High) {
    // A colour written as an unsigned 32-bit pattern is still that colour.
    if (Low == INT32_MIN && number > INT32_MAX && number <= 0xFFFFFFFFll)
      return static_cast<int32_t>(static_cast<uint32_t>(number));
    return std::nullopt;
  }
  return static_cast<int32_t>(number);
}

// A number outside the range gives Default, not the nearest bound: a TrackMark of 300 reads as 5.
int32_t ReadInt(const QSettings& Store, const QString& Key, int32_t Default, int64_t Low = INT32_MIN,
                int64_t High = INT32_MAX) {
  return ReadOptionalInt(Store, Key, Low, High).value_or(Default);
}

// The window's start along one axis, clamped so that [Start, Start + Size) lies within
// [Low, High] where it fits (or within the int range without a desktop).
int64_t WithinDesktop(int64_t Start, int64_t Size, int64_t Low, int64_t High, bool NoDesktop) {
  if (NoDesktop) {
    Low = INT32_MIN;
    High = INT32_MAX;
  }
  // The last start that keeps the whole window inside: on a desktop from 0 to 1919 a width of 800
  // gives 1120, so a start of 5000 becomes 1120. A width of 2500 would give -580; max raises that
  // to Low, which keeps the bounds of clamp in order and the window's start on the desktop.
  const int64_t last = std::max(Low, High - Size + 1);
  return std::clamp(Start, Low, last);
}

// Any number but 0 counts as true; a text such as "yes" is no number and gives Default.
bool ReadBool(const QSettings& Store, const QString& Key, bool Default) {
  return ReadInt(Store, Key, Default ? 1 : 0) != 0;
}

QString ReadString(const QSettings& Store, const QString& Key, const QString& Default) {
  const QVariant value = Store.value(Key);
  if (!value.isValid()) return Default;
  // An unquoted text with commas in an INI store comes back as a list.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',');
  if (!value.canConvert<QString>()) return Default;
  return value.toString();
}

// Font descriptions hold commas, so they depend on ReadString joining a split list again before
// they are parsed.
QFont ReadFont(const QSettings& Store, const QString& Key, const char* Default) {
  return FontFromDescription(ReadString(Store, Key, QString::fromLatin1(Default)));
}

}  // namespace

TSettings::TSettings() {
  DiskMapFont = FontFromDescription(DefaultDiskMapFont);
  WindowFont = FontFromDescription(DefaultWindowFont);
  SectorFont = FontFromDescription(DefaultSectorFont);
  // Asks Qt for a typewriter-like substitute where the named family is not installed; Load sets it
  // again because it replaces the whole font.
  SectorFont.setStyleHint(QFont::TypeWriter);
}

void TSettings::Load() {
  QSettings store(Organisation, Application);

  store.beginGroup("DiskMap");
  DarkBlankSectors = ReadBool(store, "DarkBlankSectors", true);
  DiskMapFont = ReadFont(store, "Font", DefaultDiskMapFont);
  DiskMapBackgroundColor = ReadInt(store, "BackgroundColour", 0x808080);
  DiskMapGridColor = ReadInt(store, "GridColour", 0xC0C0C0);
  DiskMapTrackMark = ReadInt(store, "TrackMark", 5, 1, 255);
  DiskMapSizedCells = ReadBool(store, "SizedCells", false);
  store.endGroup();

  store.beginGroup("Window");
  WindowFont = ReadFont(store, "Font", DefaultWindowFont);
  // On by default: a window put where the user wants it should open there again.
  RestoreWindow = ReadBool(store, "Restore", true);
  FLeft = ReadOptionalInt(store, "Left");
  FTop = ReadOptionalInt(store, "Top");
  FHeight = ReadOptionalInt(store, "Height", 1, 100000);
  FWidth = ReadOptionalInt(store, "Width", 1, 100000);
  FTreeWidth = ReadOptionalInt(store, "TreeWidth", 0, 100000);
  // Only the views offered; anything else opens on the disk.
  OpenView = QString::fromLatin1(OpenViewNames[0]);
  const QString view = ReadString(store, "OpenView", OpenView);
  for (const char* name : OpenViewNames)
    if (view == QLatin1String(name)) OpenView = view;
  store.endGroup();

  store.beginGroup("SectorView");
  UnknownASCII = ReadString(store, "UnknownASCII", ".");
  BytesPerLine = ReadInt(store, "BytesPerLine", 8, 1, 255);
  FitBytesPerLine = ReadBool(store, "FitBytesPerLine", true);
  // A name this version does not know is the default.
  HexCharacters = hcDots;
  const QString characters = ReadString(store, "HighCharacters", HexCharacterNames[hcDots]);
  for (size_t i = 0; i < std::size(HexCharacterNames); ++i)
    if (characters == QLatin1String(HexCharacterNames[i])) HexCharacters = static_cast<THexCharacters>(i);
  SectorFont = ReadFont(store, "Font", DefaultSectorFont);
  SectorFont.setStyleHint(QFont::TypeWriter);
  WarnSectorChange = ReadBool(store, "WarnSectorChange", true);
  HexNumbers = ReadBool(store, "HexNumbers", false);
  // Only the two styles offered; anything else is the Amstrad "&".
  HexPrefix = ReadString(store, "HexPrefix", "&") == "0x" ? QStringLiteral("0x") : QStringLiteral("&");
  store.endGroup();

  store.beginGroup("Workspace");
  RestoreWorkspace = ReadBool(store, "Restore", false);
  WorkspaceFiles.clear();
  if (RestoreWorkspace) {
    const int32_t count = ReadInt(store, DefaultValue, 0);
    // Only the names actually stored are visited, so a huge count costs nothing.
    std::map<int32_t, QString> names;
    for (const QString& key : store.childKeys()) {
      bool ok = false;
      const int32_t index = key.toInt(&ok);
      if (ok && index >= 1 && index <= count && key == QString::number(index))
        names[index] = ReadString(store, key, QString());
    }
    for (const auto& [Index, Name] : names)
      if (!Name.isEmpty()) WorkspaceFiles << Name;
  }
  store.endGroup();

  store.beginGroup("RecentFiles");
  RecentFiles.clear();
  for (int i = 1; i <= MaxRecentFiles; ++i) {
    const QString name = ReadString(store, QString::number(i), QString());
    if (!name.isEmpty() && !RecentFiles.contains(name)) RecentFiles << name;
  }
  store.endGroup();

  store.beginGroup("Saving");
  WarnConversionProblems = ReadBool(store, "WarnConversionProblems", true);
  RemoveEmptyTracks = ReadBool(store, "RemoveEmptyTracks", false);
  SaveDiskMapWidth = ReadInt(store, "MapWidth", 640, 1, 4096);
  SaveDiskMapHeight = ReadInt(store, "MapHeight", 480, 1, 4096);
  ExtractKeepsHeaders = ReadBool(store, "ExtractKeepsHeaders", false);
  store.endGroup();

  store.beginGroup("SamDisk");
  SamDiskEnabled = ReadBool(store, "Enabled", false);
  SamDiskLocation = ReadString(store, "Location", QString());
  store.endGroup();

  Apply();
}

void TSettings::Apply() {
  if (FApplier) FApplier(*this);
}

QRect TSettings::RestoredBounds(const QRect& Current) const {
  const int32_t left = FLeft.value_or(Current.x());
  const int32_t top = FTop.value_or(Current.y());
  const int32_t width = FWidth.value_or(Current.width());
  const int32_t height = FHeight.value_or(Current.height());
  // An edited store may hold any position: it is brought within the desktop in wide
  // arithmetic first, so adding the size to it cannot overflow.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->virtualGeometry() : QRect();
  // Only the position is adjusted: a stored width or height larger than the desktop is passed on
  // as it is.
  return QRect(static_cast<int>(WithinDesktop(left, width, desktop.left(), desktop.right(), desktop.isEmpty())),
               static_cast<int>(WithinDesktop(top, height, desktop.top(), desktop.bottom(), desktop.isEmpty())), width,
               height);
}

int32_t TSettings::RestoredTreeWidth(int32_t Current) const { return FTreeWidth.value_or(Current); }

void TSettings::Save(const TWindowState& Window) {
  QSettings store(Organisation, Application);

  store.beginGroup("DiskMap");
  store.setValue("BackgroundColour", DiskMapBackgroundColor);
  store.setValue("DarkBlankSectors", DarkBlankSectors ? 1 : 0);
  store.setValue("GridColour", DiskMapGridColor);
  store.setValue("TrackMark", DiskMapTrackMark);
  store.setValue("SizedCells", DiskMapSizedCells ? 1 : 0);
  store.setValue("Font", FontToDescription(DiskMapFont));
  store.endGroup();

  store.beginGroup("Window");
  store.setValue("Restore", RestoreWindow ? 1 : 0);
  store.setValue("Left", Window.Bounds.x());
  store.setValue("Top", Window.Bounds.y());
  store.setValue("Height", Window.Bounds.height());
  store.setValue("Width", Window.Bounds.width());
  store.setValue("TreeWidth", Window.TreeWidth);
  store.setValue("OpenView", OpenView);
  store.setValue("Font", FontToDescription(Window.Font));
  store.endGroup();

  store.beginGroup("SectorView");
  store.setValue("UnknownASCII", UnknownASCII);
  store.setValue("BytesPerLine", BytesPerLine);
  store.setValue("FitBytesPerLine", FitBytesPerLine ? 1 : 0);
  store.setValue("HighCharacters", QLatin1String(HexCharacterNames[HexCharacters]));
  store.setValue("Font", FontToDescription(SectorFont));
  store.setValue("WarnSectorChange", WarnSectorChange ? 1 : 0);
  store.setValue("HexNumbers", HexNumbers ? 1 : 0);
  store.setValue("HexPrefix", HexPrefix);
  store.endGroup();

  store.remove("Workspace");
  store.beginGroup("Workspace");
  store.setValue("Restore", RestoreWorkspace ? 1 : 0);
  int32_t count = 0;
  for (const QString& file : Window.OpenFiles) store.setValue(QString::number(++count), file);
  store.setValue(DefaultValue, count);
  store.endGroup();

  store.beginGroup("Saving");
  store.setValue("WarnConversionProblems", WarnConversionProblems ? 1 : 0);
  store.setValue("RemoveEmptyTracks", RemoveEmptyTracks ? 1 : 0);
  store.setValue("MapWidth", SaveDiskMapWidth);
  store.setValue("MapHeight", SaveDiskMapHeight);
  store.setValue("ExtractKeepsHeaders", ExtractKeepsHeaders ? 1 : 0);
  store.endGroup();

  store.beginGroup("SamDisk");
  store.setValue("Enabled", SamDiskEnabled ? 1 : 0);
  store.setValue("Location", SamDiskLocation);
  store.endGroup();

  store.sync();
}

void TSettings::SaveRecentFiles() const {
  QSettings store(Organisation, Application);
  // A shorter list would otherwise leave old entries that Load picks up, since this section has no
  // count.
  store.remove("RecentFiles");
  store.beginGroup("RecentFiles");
  for (int i = 0; i < std::min<int>(MaxRecentFiles, RecentFiles.size()); ++i)
    store.setValue(QString::number(i + 1), RecentFiles[i]);
  store.endGroup();
  store.sync();
}

// Sections not named here survive, but Load reads them again too, so their members return to what
// was last stored.
void TSettings::Reset() {
  {
    QSettings store(Organisation, Application);
    for (const char* section : {"DiskMap", "SectorView", "Window", "Workspace"}) store.remove(section);
    store.sync();
  }
  Load();
}
