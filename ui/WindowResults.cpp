#include "ui/WindowResults.h"

#include <sstream>

#include "platform/ini/IniFile.h"
#include "results/ResultsLocation.h"
#include "results/SessionRecorder.h"

TWindowResults::TWindowResults(std::function<TIniFile*()> settings, std::string programVersion)
    : settings_(std::move(settings)), programVersion_(std::move(programVersion))
{
}

TWindowResults::~TWindowResults() = default;

void TWindowResults::connected(const std::string& connectionString, std::uint32_t scale)
{
    disconnected();
    recorder_ = std::make_unique<TSessionRecorder>(connectionString, scale, programVersion_);
    recorder_->connected();
}

void TWindowResults::disconnected()
{
    if (!recorder_)
        return;
    store();
    recorder_.reset();
}

void TWindowResults::durationLine(const std::string& line)
{
    if (recorder_)
        recorder_->durationLine(line);
}

void TWindowResults::generated()
{
    if (!recorder_)
        return;
    recorder_->generated();
    store();
}

void TWindowResults::conflictTested(unsigned type, bool finished, std::vector<std::string> lines)
{
    if (!recorder_)
        return;
    recorder_->conflictTested(type, finished, std::move(lines));
    store();
}

void TWindowResults::loaded(const TLoadSettings& settings, const TLoadResult& result,
                            std::vector<TSeriesPoint> series)
{
    if (!recorder_)
        return;
    recorder_->loaded(settings, result, std::move(series));
    store();
}

void TWindowResults::isolationTested(std::string matrixJson)
{
    if (!recorder_)
        return;
    recorder_->isolationTested(std::move(matrixJson));
    store();
}

std::string TWindowResults::file() const
{
    const TIniFile* settings = settings_();
    return settings ? resultsFileOf(*settings) : defaultResultsFile();
}

void TWindowResults::store()
{
    std::ostringstream err;
    recorder_->save(file(), err);
    warning_ = err.str();
    if (!warning_.empty() && warning_.back() == '\n')
        warning_.pop_back();
}
