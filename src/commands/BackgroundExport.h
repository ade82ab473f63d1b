#pragma once

#include "commands/ExportAudio.h"
#include "render/AudioExport.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace qw {

/// One audio export rendered on a thread of its own, so that the window that started it goes on
/// with its events. Both reports are called on that thread; the owner hands them on to its own.
class BackgroundExport {
public:
    /// The fraction done, 0 to 1, rising.
    using Progress = std::function<void(double)>;
    /// How the export ended; called once, as the last thing the thread does.
    using Finished = std::function<void(const ExportResult&)>;

    /// Starts rendering the request with `options` (their progress and cancel are the export's own).
    BackgroundExport(AudioExportRequest request, RenderOptions options, Progress progress, Finished finished);
    /// Cancels the export if it still runs and waits for its thread, so that nothing is left at
    /// the path or beside it. Not to be called from inside the reports.
    ~BackgroundExport();

    BackgroundExport(const BackgroundExport&) = delete;
    BackgroundExport& operator=(const BackgroundExport&) = delete;

    /// Stops the rendering after the block it is working on; the end is reported as Cancelled.
    void cancel();

    const std::string& path() const { return request_.path; }

private:
    const AudioExportRequest request_;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

} // namespace qw
