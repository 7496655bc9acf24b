// The few zlib calls the font loader makes, for the WebAssembly build, which has no zlib: the page
// supplies its font uncompressed, and these read a plain file as gzread reads a file that is not
// gzipped.
#pragma once

#include <stdio.h>

#include <cstdio>

struct gzFile_s {
  std::FILE* file;
};
using gzFile = gzFile_s*;

inline gzFile gzopen(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  return f ? new gzFile_s{f} : nullptr;
}

inline gzFile gzdopen(int fd, const char* mode) {
  std::FILE* f = fdopen(fd, mode);
  return f ? new gzFile_s{f} : nullptr;
}

inline int gzread(gzFile file, void* buffer, unsigned size) {
  const std::size_t n = std::fread(buffer, 1, size, file->file);
  return std::ferror(file->file) ? -1 : static_cast<int>(n);
}

inline int gzclose(gzFile file) {
  const int result = std::fclose(file->file);
  delete file;
  return result;
}

inline const char* gzerror(gzFile, int* code) {
  *code = -1;
  return "read error";
}
