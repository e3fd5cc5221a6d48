// Child processes and anonymous temporary files, by file descriptor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Starts path with the argument vector (no shell), stdio on the given descriptors (-1: inherit),
// in workDir (null: ours), at the lowest priority unless normalPriority; waits for it. Returns the
// exit code (128 + signal for a killed child), or -1 with error set when it could not start.
int RunProcess(const char* path, const std::vector<std::string>& argv, const char* workDir,
               bool normalPriority, int in, int out, int err, std::string& error);

// A new empty file readable and writable by us alone (0600) that disappears with its last
// descriptor; -1 with error set on failure. The descriptor is close-on-exec.
int CreateTempFile(std::string& error);
bool WriteAll(int fd, const void* data, std::size_t size);
// Reads the whole file from its start.
bool ReadAllFrom0(int fd, std::vector<std::uint8_t>& out);
bool Rewind(int fd);
void CloseFile(int fd);
std::string ErrorText(int errorNumber);
int LastError();

}  // namespace Platform
