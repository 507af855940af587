#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

/// The program's state file Name: $XDG_STATE_HOME/tunla/Name, by default
/// ~/.local/state/tunla/Name (a relative XDG_STATE_HOME is ignored, as the XDG rules say);
/// empty when there is no home folder to put it in.
std::string StateFilePath(const std::string& Name);

/// The program's folder for the files of one run, $XDG_RUNTIME_DIR/tunla; empty without an
/// absolute XDG_RUNTIME_DIR. Touches no disk.
std::string RuntimeFolderPath();
/// The same, made for the user alone where missing; empty when it cannot be made.
std::string RuntimeFolder();

/// The whole file, or nothing when it does not exist. Throws std::system_error naming the path
/// when it cannot be read, is not a regular file, or holds more than MaxBytes.
std::optional<std::string> ReadStateFile(const std::string& Path, std::size_t MaxBytes);

/// Replaces the file at once and whole: its folder is made (for the user alone) where missing,
/// the contents go to a temporary file beside it, which is flushed to disk and renamed over
/// the old one, and the folder is flushed; a program killed at any moment leaves the old file
/// or the new, never a part. Throws std::system_error naming the path.
void WriteFileAtomically(const std::string& Path, std::string_view Contents);

/// Writes the file in place and leaves it to the system when it reaches the disk: a few system
/// calls, where WriteFileAtomically waits on the disk twice. A power cut (or another writer at the
/// same moment) may leave any mix of old and new bytes, or none: what the file holds must tell
/// whether it is whole. Throws std::system_error naming the path.
void OverwriteFile(const std::string& Path, std::string_view Contents);

/// Writes a state file on a thread of its own, so that a slow disk never holds the caller:
/// Write hands over the newest contents and returns at once; contents handed over while a write
/// runs replace each other, and only the last is written. A write that fails is said once on
/// standard error (naming the file) until one succeeds again; the program goes on. A write held
/// by a file server that does not answer holds the thread alone: the writer is let go without it.
class TStateWriter {
public:
    /// How long the end waits for what is still to be written.
    static constexpr std::chrono::milliseconds EndBound{500};

    /// PositionsPath, where given, is the file of WritePositions.
    explicit TStateWriter(std::string Path, std::string PositionsPath = {});
    /// Writes what is still waiting, then ends the thread; a thread whose write has not ended
    /// within EndBound (or that a Flush already found stuck) is left to it.
    ~TStateWriter();
    TStateWriter(const TStateWriter&) = delete;
    TStateWriter& operator=(const TStateWriter&) = delete;

    const std::string& Path() const;
    /// Contents handed over for the positions file before are dropped: they went on from the
    /// state file as it was.
    void Write(std::string Contents);
    /// Contents for the positions file, which go on from the state file's contents handed over
    /// last (before any, from the file as it is): written with OverwriteFile once those are on
    /// disk, never when writing them failed.
    void WritePositions(std::string Contents);
    /// Waits until everything handed over has been written (or has failed).
    void Flush();
    /// The same for at most Bound; false when a write has not ended by then, which may never end.
    bool Flush(std::chrono::milliseconds Bound);

private:
    // Shared with the thread, which may outlive the writer.
    struct TShared;
    static void Run(const std::shared_ptr<TShared>& Shared);

    std::shared_ptr<TShared> FShared;
    bool FStuck = false;
    std::thread FThread;
};
