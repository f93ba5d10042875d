#include "Settings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "DskImage.h"
#include "Main.h"

namespace {

constexpr const char* Organisation = "Orbrecht";
constexpr const char* Application = "Quilvane";
// The unnamed value of a section; on Windows QSettings maps "Default" to it.
constexpr const char* DefaultValue = "Default";

// A stored value that is missing, of the wrong type or outside [Low, High] reads as
// its default, so an edited store can never make the window divide by zero.
int32_t ReadInt(const QSettings& Store, const QString& Key, int32_t Default, int64_t Low = INT32_MIN,
                int64_t High = INT32_MAX) {
  const QVariant Value = Store.value(Key);
  if (!Value.isValid()) return Default;
  bool Ok = false;
  const qlonglong Number = Value.toLongLong(&Ok);
  if (!Ok) {
    // Colours round-trip through an unsigned DWORD on some back ends.
    const qulonglong Unsigned = Value.toULongLong(&Ok);
    if (!Ok || Unsigned > 0xFFFFFFFFull) return Default;
    return static_cast<int32_t>(static_cast<uint32_t>(Unsigned));
  }
  if (Number < Low || Number > High) {
    // A colour written as an unsigned 32-bit pattern is still that colour.
    if (Low == INT32_MIN && Number > INT32_MAX && Number <= 0xFFFFFFFFll)
      return static_cast<int32_t>(static_cast<uint32_t>(Number));
    return Default;
  }
  return static_cast<int32_t>(Number);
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

TSettings::TSettings(TfrmMain* Owner) : FOwner(Owner) {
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
  if (RestoreWindow && FOwner) {
    const int32_t Left = ReadInt(Store, "Left", FOwner->x());
    const int32_t Top = ReadInt(Store, "Top", FOwner->y());
    const int32_t Height = ReadInt(Store, "Height", FOwner->height(), 1, 100000);
    const int32_t Width = ReadInt(Store, "Width", FOwner->width(), 1, 100000);
    // An edited store may hold any position: it is brought within the desktop in wide
    // arithmetic first, so adding the size to it cannot overflow.
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const QRect Desktop = Screen ? Screen->virtualGeometry() : QRect();
    FOwner->move(static_cast<int>(WithinDesktop(Left, Width, Desktop.left(), Desktop.right(), Desktop.isEmpty())),
                 static_cast<int>(WithinDesktop(Top, Height, Desktop.top(), Desktop.bottom(), Desktop.isEmpty())));
    FOwner->resize(Width, Height);
    const int32_t TreeWidth = ReadInt(Store, "TreeWidth", FOwner->pnlLeft->width(), 0, 100000);
    // The splitter may not be laid out yet; the right pane takes what is left.
    FOwner->splVertical->setSizes({TreeWidth, std::max(1, Width - TreeWidth)});
  }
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
  if (RestoreWorkspace && FOwner) {
    const int32_t Count = ReadInt(Store, DefaultValue, 0);
    // Only the names actually stored are visited, so a huge count costs nothing.
    std::map<int32_t, QString> Names;
    for (const QString& Key : Store.childKeys()) {
      bool Ok = false;
      const int32_t Index = Key.toInt(&Ok);
      if (Ok && Index >= 1 && Index <= Count && Key == QString::number(Index))
        Names[Index] = ReadString(Store, Key, QString());
    }
    Store.endGroup();
    for (const auto& [Index, Name] : Names)
      // A file gone since then is skipped; one that cannot be read is reported.
      if (!Name.isEmpty() && QFileInfo::exists(Name)) FOwner->LoadImage(Name);
  } else {
    Store.endGroup();
  }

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
  if (!FOwner) return;
  FOwner->setFont(WindowFont);
  FOwner->DiskMap->SetDarkBlankSectors(DarkBlankSectors);
  FOwner->DiskMap->SetGridColor(QColorFromTColor(DiskMapGridColor));
  FOwner->DiskMap->SetColor(QColorFromTColor(DiskMapBackgroundColor));
  FOwner->DiskMap->SetTrackMark(DiskMapTrackMark);
  FOwner->itmRead->setVisible(FOwner->SamDiskEnabled());
  FOwner->itmWrite->setVisible(FOwner->SamDiskEnabled());
}

void TSettings::Save() {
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
  if (FOwner) {
    Store.setValue("Left", FOwner->x());
    Store.setValue("Top", FOwner->y());
    Store.setValue("Height", FOwner->height());
    Store.setValue("Width", FOwner->width());
    Store.setValue("TreeWidth", FOwner->pnlLeft->width());
    Store.setValue("Font", FontToDescription(FOwner->font()));
  }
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
  int32_t Count = 0;
  if (FOwner) {
    for (int I = 0; I < FOwner->tvwMain->topLevelItemCount(); ++I) {
      const TDSKImage* Image = TfrmMain::NodeImage(FOwner->tvwMain->topLevelItem(I));
      if (Image) Store.setValue(QString::number(++Count), QString::fromLocal8Bit(Image->FileName()));
    }
  }
  Store.setValue(DefaultValue, Count);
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
