// Writing output files (reports) so that no reader sees half of them and no
// name planted beforehand can redirect them: every file of a set is written
// to a new temporary file in its own folder, and only when all are written
// are they renamed over their names, together. A link at a name is replaced,
// never followed; a name held by anything but a regular file (a FIFO, a
// device, a folder) is refused before anything is opened.
#pragma once
#include <string>
#include <vector>

namespace measure {

struct OutputFile {
  std::string path;
  std::string text;
};

// Writes every file, or none: on failure each name keeps what it held and
// why says which file failed and why ("cannot write DIR/junit.xml: No space
// left on device").
bool WriteFilesTogether(const std::vector<OutputFile>& files, std::string& why);

// Whether path may be replaced: a new name, a regular file or a link. The
// writers check this again; asking first spares work that cannot be saved.
bool Replaceable(const std::string& path, std::string& why);

// WriteFilesTogether for one file.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& why);

// Lets a write beyond the file size limit (ulimit -f) fail with EFBIG, to
// be reported, instead of killing the process by SIGXFSZ.
void IgnoreFileSizeSignal();

}  // namespace measure
