#pragma once
// catalog and dupes: a collection's images, one row each, read on every core; and the
// images that are the same disk, or carry the same files, under other names.

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Catalog.h"

namespace cli {

struct TCatalogArguments {
  std::vector<std::string> Paths;
  bool Recursive = false;
  bool Csv = false, Json = false, JsonLines = false;
  unsigned Jobs = 0;  // 0: one per core
};

// The catalog and dupes sub-commands, added the way TFileCommands adds its own.
class TCatalogCommands {
 public:
  explicit TCatalogCommands(CLI::App& App);
  void AddOptions(const CLI::App* Named);
  std::optional<int> Run() const;

 private:
  TCatalogArguments FArgs;
  CLI::App* FCatalog = nullptr;
  CLI::App* FDupes = nullptr;
};

int RunCatalog(const TCatalogArguments& A);
int RunDupes(const TCatalogArguments& A);

// One file's records, made on a worker.
using TRecords = std::vector<quilvane::TCatalogRecord>;
// Reads the walk's files on Jobs threads and hands each file's records to Emit on the
// calling thread in the walk's order; at most 16 x Jobs files are read ahead.
void CatalogInOrder(quilvane::TCatalogWalk& Walk, unsigned Jobs, const std::function<void(TRecords& Records)>& Emit);
// -j, or one job per core.
unsigned JobsOf(const TCatalogArguments& A);
// Image files are read into memory rather than mapped (see CliCatalog.cpp).
void ReadNotMap();

}  // namespace cli
