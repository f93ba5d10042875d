#pragma once
// The user's preferences, persisted through QSettings("Orbrecht", "Quilvane"): one
// group per section, booleans as 1/0, colours as 0x00BBGGRR integers, fonts as their
// stored description.

#include <QFont>
#include <QString>
#include <cstdint>

#include "GuiUtils.h"

class TfrmMain;

class TSettings {
 public:
  // Remembers the window; reads nothing.
  explicit TSettings(TfrmMain* Owner);

  // Reads every section (restoring the window and the workspace when asked), then Apply.
  void Load();
  // Pushes the window font and the disk-map settings into the window.
  void Apply();
  // Writes every section, taking the window's bounds, font and open images as they are now.
  void Save();
  // Deletes "DiskMap", "SectorView", "Window" and "Workspace", then Load.
  void Reset();

  TfrmMain* Owner() const { return FOwner; }

  bool DarkBlankSectors = true;
  QFont DiskMapFont;
  TColor DiskMapBackgroundColor = 0x808080;
  TColor DiskMapGridColor = 0xC0C0C0;
  int32_t DiskMapTrackMark = 5;
  QFont WindowFont;
  bool RestoreWindow = false;
  QString UnknownASCII = QStringLiteral("?");
  int32_t BytesPerLine = 8;
  QFont SectorFont;
  bool WarnSectorChange = true;
  bool RestoreWorkspace = false;
  QString OpenView;  // kept only while the program runs
  bool WarnConversionProblems = true;
  bool RemoveEmptyTracks = false;
  int32_t SaveDiskMapHeight = 480;
  int32_t SaveDiskMapWidth = 640;
  bool SamDiskEnabled = false;
  QString SamDiskLocation;

  // The defaults of the stored form.
  static constexpr const char* DefaultDiskMapFont = "Tahoma,7pt,,";
  static constexpr const char* DefaultWindowFont = "Tahoma,8pt,,";
  static constexpr const char* DefaultSectorFont = "Consolas,8pt,,";

 private:
  TfrmMain* FOwner;
};
