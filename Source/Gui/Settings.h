#pragma once
// The user's preferences, persisted through QSettings("Orbrecht", "Quilvane"): one
// group per section, booleans as 1/0, colours as 0x00BBGGRR integers, fonts as their
// stored description.

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "DetailRows.h"
#include "GuiUtils.h"
#include "HexLayout.h"

// What the window hands over to be stored: its bounds, tree width, font and open files.
struct TWindowState {
  QRect Bounds;
  int32_t TreeWidth = 0;
  QFont Font;
  QStringList OpenFiles;
};

// The "Open view" choices: the node an image shows when it is opened (WorkspaceTree.h).
inline constexpr const char* OpenViewNames[] = {"Disk", "Specification", "Map", "Track list", "First sector"};

class TSettings {
 public:
  // The defaults; reads nothing.
  TSettings();

  // Reads every section, then Apply.
  void Load();
  // Hands the values to whoever shows them (the window sets the applier).
  void Apply();
  void SetApplier(std::function<void(const TSettings&)> Applier) { FApplier = std::move(Applier); }
  // Writes every section, with the window's state as it is now.
  void Save(const TWindowState& Window);
  // Deletes "DiskMap", "SectorView", "Window" and "Workspace", then Load.
  void Reset();

  // Where the window goes when it is restored: the stored bounds, each missing one
  // taken from Current, brought within the desktop.
  QRect RestoredBounds(const QRect& Current) const;
  // The stored tree width, or Current.
  int32_t RestoredTreeWidth(int32_t Current) const;
  // Whether a tree width is remembered (and the window restores it).
  bool HasTreeWidth() const { return RestoreWindow && FTreeWidth.has_value(); }
  // The stored workspace, in order, when it is to be restored; read by Load.
  QStringList WorkspaceFiles;

  bool DarkBlankSectors = true;
  QFont DiskMapFont;
  TColor DiskMapBackgroundColor = 0x808080;
  TColor DiskMapGridColor = 0xC0C0C0;
  int32_t DiskMapTrackMark = 5;
  // Each map cell as tall as its sector's share of the largest track.
  bool DiskMapSizedCells = false;
  QFont WindowFont;
  bool RestoreWindow = true;
  // What the hex view's text column shows for a control byte; a dot is no byte's own
  // glyph there, unlike the "?" that once stood in.
  QString UnknownASCII = QStringLiteral(".");
  int32_t BytesPerLine = 8;
  // The hex view takes 16 bytes a line where the pane has room, else 8; BytesPerLine
  // when off (and always for the lists of a file's bytes).
  bool FitBytesPerLine = true;
  // How the hex view's text column shows bytes from 0x80 (HexLayout.h).
  THexCharacters HexCharacters = hcDots;
  QFont SectorFont;
  bool WarnSectorChange = true;
  // Sector IDs, offsets, FDC status and fill bytes in hex, after HexPrefix ("&" or "0x").
  bool HexNumbers = false;
  QString HexPrefix = QStringLiteral("&");
  quilvane::TNumberStyle NumberStyle() const { return {HexNumbers, HexPrefix.toStdString()}; }
  bool RestoreWorkspace = false;
  // One of OpenViewNames.
  QString OpenView = QStringLiteral("Disk");
  bool WarnConversionProblems = true;
  // The Files menu's "Keep headers when extracting".
  bool ExtractKeepsHeaders = false;
  bool RemoveEmptyTracks = false;
  int32_t SaveDiskMapHeight = 480;
  int32_t SaveDiskMapWidth = 640;
  bool SamDiskEnabled = false;
  QString SamDiskLocation;

  // The files last opened or saved under a new name, newest first; read by Load, kept
  // apart from Save and Reset (it is history, not a preference).
  QStringList RecentFiles;
  static constexpr int MaxRecentFiles = 10;
  void SaveRecentFiles() const;

  // The defaults of the stored form.
  static constexpr const char* DefaultDiskMapFont = "Tahoma,7pt,,";
  static constexpr const char* DefaultWindowFont = "Tahoma,8pt,,";
  static constexpr const char* DefaultSectorFont = "Consolas,8pt,,";

 private:
  std::function<void(const TSettings&)> FApplier;
  std::optional<int32_t> FLeft, FTop, FWidth, FHeight, FTreeWidth;
};
