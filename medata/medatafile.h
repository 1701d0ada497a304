// Input files of the library registered under a short tag: netCDF files and
// ASCII text files read by line, by value or by byte.
#ifndef MEDATA_MEDATAFILE_H
#define MEDATA_MEDATAFILE_H

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Converts a text into a value of a netCDF type (1 byte, 2 char, 3 short,
// 4 long, 5 float, 6 double); another type leaves `out` unchanged. `out`
// holds `capacity` bytes, 0 meaning one value of the type. Char fills a
// fixed field of that width: the text cut to it, NUL-padded (one char value
// is the text's first character). A numeric type needing more room than
// given writes nothing.
void ConvertStringToType(const char* text, int type, void* out, std::size_t capacity = 0);
// Bytes per value of a netCDF type; 8 for an unknown code.
int GetVarTypeSize(int type);

enum { MENetCDFKind = 10, MEAsciiKind = 20 };

class BaseDataFile_c {
public:
  BaseDataFile_c(const char* tag, const char* fileName, int kind);
  virtual int Open() { return 0; }
  virtual int Close() { return 0; }
  virtual ~BaseDataFile_c() = default;
  BaseDataFile_c(const BaseDataFile_c&) = delete;
  BaseDataFile_c& operator=(const BaseDataFile_c&) = delete;

  const std::string& FileName() const { return fileName_; }
  // The name as a person reads it (the file system's form).
  std::string DisplayName() const;
  const std::string& Tag() const { return tag_; }
  int Kind() const { return kind_; }
  int State() const { return state_; }

protected:
  std::string fileName_;
  int kind_;
  std::string tag_;
  int state_ = -1;
};

class NetCDFFile_c : public BaseDataFile_c {
public:
  NetCDFFile_c(const char* tag, const char* fileName);
  ~NetCDFFile_c() override;
  int Open() override;
  int Close() override;
  int FileId() const { return fileId_; }

private:
  int fileId_ = -1;
};

// Line numbers and the file positions where they begin.
class PositionSave_c {
public:
  void Add(int line, long position);
  long GetLine(int line) const;

private:
  std::vector<int> lines_;
  std::vector<long> positions_;
};

class AsciiFile_c : public BaseDataFile_c {
public:
  AsciiFile_c(const char* tag, const char* fileName);
  ~AsciiFile_c() override;
  int Open() override;
  int Close() override;

  int AddSeperator(char c);
  int RemoveSeperator(char c);
  int IsSeperator(char c) const;
  long GoToLine(int line);
  long GoToValue(int value, int stopAtLineEnd);
  long GoToByte(long offset);
  int Read(int count, int size, void* destination);
  int ReadEverySoOftenBinary(int count, int size, int stride, void* destination);
  int ReadEverySoOftenAscii(int count, int stride, int type, void* destination);
  // `capacity` as for ConvertStringToType (a word read as text needs room).
  int ReadValue(int type, void* out, std::size_t capacity = 0);
  int ReadThisBunchAscii(int count, const int* values, int type, void* destination);
  int ReadNoSpaceBunchAscii(int count, const int* values, const int* widths, int type, void* destination);
  long ScanToString(const char* text);
  long ScanToChar(char c, int stopAtLineEnd);
  long BackUpToWord(const char* text);
  int BackUpWord(int count);

  int CurrentLine() const { return line_; }

private:
  // Reads the next word (skipping separators and newlines before it).
  // 1, 0 at the end of the file, -1 when the word is too long.
  int NextWord(std::string& word, bool requireEnd);
  // Steps back over one word; -1 at the start of the file.
  int StepBackWord(std::string* word);
  // A null buffer where values would be stored: said on standard output; -1.
  int RefuseNull() const;

  int line_ = 0;
  long lineStart_ = 0;
  int value_ = 0;
  long valuePosition_ = 0;
  PositionSave_c lineIndex_;
  std::fstream stream_;
  std::vector<char> separators_;
};

class DataFileTable_c {
public:
  BaseDataFile_c* Add(const char* tag, const char* fileName, const char* kind);
  BaseDataFile_c* GetDataFile(const char* tagOrName);
  BaseDataFile_c* GetDataFile(int index);
  int Count() const { return static_cast<int>(files_.size()); }

private:
  std::vector<std::unique_ptr<BaseDataFile_c>> files_;
};

#endif
