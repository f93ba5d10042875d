#include "Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <map>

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
  const qlonglong number = value.toLongLong(&ok);
  if (!ok) {
    // Colours round-trip through an unsigned DWORD on some back ends.
    const qulonglong unsignedNumber = value.toULongLong(&ok);
    if (!ok || unsignedNumber > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(unsignedNumber));
  }
  if (number < Low || number > High) {
    // A colour written as an unsigned 32-bit pattern is still that colour.
    if (Low == INT32_MIN && number > INT32_MAX && number <= 0xFFFFFFFFll)
      return static_cast<int32_t>(static_cast<uint32_t>(number));
    return std::nullopt;
  }
  return static_cast<int32_t>(number);
}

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
  const int64_t Last = std::max(Low, High - Size + 1);
  return std::clamp(Start, Low, Last);
}

bool ReadBool(const QSettings& Store, const QString& Key, bool Default) {
  return ReadInt(Store, Key, Default ? 1 : 0) != 0;
}

QString ReadString(const QSettings& Store, const QString& Key, const QString& Default) {
  const QVariant Value = Store.value(Key);
  if (!Value.isValid()) return Default;
  // An unquoted text with commas in an INI store comes back as a list.
  if (Value.typeId() == QMetaType::QStringList) return Value.toStringList().join(',');
  if (!Value.canConvert<QString>()) return Default;
  return Value.toString();
}

QFont ReadFont(const QSettings& Store, const QString& Key, const char* Default) {
  return FontFromDescription(ReadString(Store, Key, QString::fromLatin1(Default)));
}

}  // namespace

TSettings::TSettings() {
  DiskMapFont = FontFromDescription(DefaultDiskMapFont);
  WindowFont = FontFromDescription(DefaultWindowFont);
  SectorFont = FontFromDescription(DefaultSectorFont);
  SectorFont.setStyleHint(QFont::TypeWriter);
}

void TSettings::Load() {
  QSettings Store(Organisation, Application);

  Store.beginGroup("DiskMap");
  DarkBlankSectors = ReadBool(Store, "DarkBlankSectors", true);
  DiskMapFont = ReadFont(Store, "Font", DefaultDiskMapFont);
  DiskMapBackgroundColor = ReadInt(Store, "BackgroundColour", 0x808080);
  DiskMapGridColor = ReadInt(Store, "GridColour", 0xC0C0C0);
  DiskMapTrackMark = ReadInt(Store, "TrackMark", 5, 1, 255);
  Store.endGroup();

  Store.beginGroup("Window");
  WindowFont = ReadFont(Store, "Font", DefaultWindowFont);
  RestoreWindow = ReadBool(Store, "Restore", false);
  FLeft = ReadOptionalInt(Store, "Left");
  FTop = ReadOptionalInt(Store, "Top");
  FHeight = ReadOptionalInt(Store, "Height", 1, 100000);
  FWidth = ReadOptionalInt(Store, "Width", 1, 100000);
  FTreeWidth = ReadOptionalInt(Store, "TreeWidth", 0, 100000);
  Store.endGroup();

  Store.beginGroup("SectorView");
  UnknownASCII = ReadString(Store, "UnknownASCII", "?");
  BytesPerLine = ReadInt(Store, "BytesPerLine", 8, 1, 255);
  SectorFont = ReadFont(Store, "Font", DefaultSectorFont);
  SectorFont.setStyleHint(QFont::TypeWriter);
  WarnSectorChange = ReadBool(Store, "WarnSectorChange", true);
  Store.endGroup();

  Store.beginGroup("Workspace");
  RestoreWorkspace = ReadBool(Store, "Restore", false);
  WorkspaceFiles.clear();
  if (RestoreWorkspace) {
    const int32_t Count = ReadInt(Store, DefaultValue, 0);
    // Only the names actually stored are visited, so a huge count costs nothing.
    std::map<int32_t, QString> Names;
    for (const QString& Key : Store.childKeys()) {
      bool Ok = false;
      const int32_t Index = Key.toInt(&Ok);
      if (Ok && Index >= 1 && Index <= Count && Key == QString::number(Index))
        Names[Index] = ReadString(Store, Key, QString());
    }
    for (const auto& [Index, Name] : Names)
      if (!Name.isEmpty()) WorkspaceFiles << Name;
  }
  Store.endGroup();

  Store.beginGroup("Saving");
  WarnConversionProblems = ReadBool(Store, "WarnConversionProblems", true);
  RemoveEmptyTracks = ReadBool(Store, "RemoveEmptyTracks", false);
  SaveDiskMapWidth = ReadInt(Store, "MapWidth", 640, 1, 4096);
  SaveDiskMapHeight = ReadInt(Store, "MapHeight", 480, 1, 4096);
  Store.endGroup();

  Store.beginGroup("SamDisk");
  SamDiskEnabled = ReadBool(Store, "Enabled", false);
  SamDiskLocation = ReadString(Store, "Location", QString());
  Store.endGroup();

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
  return QRect(static_cast<int>(WithinDesktop(left, width, desktop.left(), desktop.right(), desktop.isEmpty())),
               static_cast<int>(WithinDesktop(top, height, desktop.top(), desktop.bottom(), desktop.isEmpty())), width,
               height);
}

int32_t TSettings::RestoredTreeWidth(int32_t Current) const { return FTreeWidth.value_or(Current); }

void TSettings::Save(const TWindowState& Window) {
  QSettings Store(Organisation, Application);

  Store.beginGroup("DiskMap");
  Store.setValue("BackgroundColour", DiskMapBackgroundColor);
  Store.setValue("DarkBlankSectors", DarkBlankSectors ? 1 : 0);
  Store.setValue("GridColour", DiskMapGridColor);
  Store.setValue("TrackMark", DiskMapTrackMark);
  Store.setValue("Font", FontToDescription(DiskMapFont));
  Store.endGroup();

  Store.beginGroup("Window");
  Store.setValue("Restore", RestoreWindow ? 1 : 0);
  Store.setValue("Left", Window.Bounds.x());
  Store.setValue("Top", Window.Bounds.y());
  Store.setValue("Height", Window.Bounds.height());
  Store.setValue("Width", Window.Bounds.width());
  Store.setValue("TreeWidth", Window.TreeWidth);
  Store.setValue("Font", FontToDescription(Window.Font));
  Store.endGroup();

  Store.beginGroup("SectorView");
  Store.setValue("UnknownASCII", UnknownASCII);
  Store.setValue("BytesPerLine", BytesPerLine);
  Store.setValue("Font", FontToDescription(SectorFont));
  Store.setValue("WarnSectorChange", WarnSectorChange ? 1 : 0);
  Store.endGroup();

  Store.remove("Workspace");
  Store.beginGroup("Workspace");
  Store.setValue("Restore", RestoreWorkspace ? 1 : 0);
  int32_t count = 0;
  for (const QString& file : Window.OpenFiles) Store.setValue(QString::number(++count), file);
  Store.setValue(DefaultValue, count);
  Store.endGroup();

  Store.beginGroup("Saving");
  Store.setValue("WarnConversionProblems", WarnConversionProblems ? 1 : 0);
  Store.setValue("RemoveEmptyTracks", RemoveEmptyTracks ? 1 : 0);
  Store.setValue("MapWidth", SaveDiskMapWidth);
  Store.setValue("MapHeight", SaveDiskMapHeight);
  Store.endGroup();

  Store.beginGroup("SamDisk");
  Store.setValue("Enabled", SamDiskEnabled ? 1 : 0);
  Store.setValue("Location", SamDiskLocation);
  Store.endGroup();

  Store.sync();
}

void TSettings::Reset() {
  {
    QSettings Store(Organisation, Application);
    for (const char* Section : {"DiskMap", "SectorView", "Window", "Workspace"}) Store.remove(Section);
    Store.sync();
  }
  Load();
}
