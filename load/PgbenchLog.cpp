#include "load/PgbenchLog.h"

#include <cerrno>
#include <cstring>

#include "platform/sysutils/Exception.h"

TPgbenchLog::TPgbenchLog(const std::string& fileName) : fileName_(fileName)
{
    file_ = std::fopen(fileName.c_str(), "w");
    if (!file_)
        throw Exception(fileName_ + ": " + std::strerror(errno));
}

TPgbenchLog::~TPgbenchLog()
{
    if (file_)
        std::fclose(file_);
}

void TPgbenchLog::add(unsigned client, unsigned long long transaction,
                      std::chrono::nanoseconds latency, std::chrono::system_clock::time_point end)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(end.time_since_epoch()).count();
    const std::lock_guard lock(mutex_);
    if (std::fprintf(file_, "%u %llu %lld 0 %lld %lld\n", client, transaction,
                     static_cast<long long>(duration_cast<microseconds>(latency).count()),
                     static_cast<long long>(sinceEpoch / 1000000),
                     static_cast<long long>(sinceEpoch % 1000000)) < 0)
        failed_ = true;
}

void TPgbenchLog::close()
{
    const std::lock_guard lock(mutex_);
    const int error = std::fclose(file_) != 0 || failed_ ? errno : 0;
    file_ = nullptr;
    if (error != 0 || failed_)
        throw Exception(fileName_ + ": " + std::strerror(error != 0 ? error : EIO));
}
