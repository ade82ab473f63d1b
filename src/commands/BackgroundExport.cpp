#include "commands/BackgroundExport.h"

#include <utility>

namespace qw {

BackgroundExport::BackgroundExport(AudioExportRequest request, RenderOptions options, Progress progress,
                                   Finished finished)
    : request_(std::move(request))
{
    options.progress = std::move(progress);
    options.cancel = &cancel_;
    // The thread reads only the request and the flag, which live as long as it runs.
    thread_ = std::thread([this, options = std::move(options), finished = std::move(finished)] {
        const ExportResult result = exportAudio(request_.song, request_.path, options);
        if (finished) {
            finished(result);
        }
    });
}

BackgroundExport::~BackgroundExport()
{
    cancel();
    thread_.join();
}

void BackgroundExport::cancel() { cancel_.store(true); }

} // namespace qw
