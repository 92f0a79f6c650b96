#pragma once
// Writes a generated asset table: the compressed files as one blob that an assembly file pulls
// in with .incbin, and a C++ file with the entries and displacements that point into it.
#include <filesystem>
#include <string>
#include <vector>

#include "perfect_hash.hpp"

namespace vlx::assetgen {

struct TableFiles {
  std::filesystem::path source;    // NAME.cpp
  std::filesystem::path assembly;  // NAME.S
  std::filesystem::path blob;      // NAME.bin
};

TableFiles table_files(const std::filesystem::path& out_dir, const std::string& function_name);

// Writes the three files, each only when its content changed (so an unchanged table is not
// compiled again). The table is reached as vlx::context::<function_name>().
void emit_table(const TableFiles& files, const std::string& function_name,
                const std::vector<std::string>& keys, const std::vector<std::string>& compressed,
                const PerfectHash& hash);

// A C++ string literal for arbitrary bytes.
std::string cpp_string_literal(const std::string& bytes);

}  // namespace vlx::assetgen
