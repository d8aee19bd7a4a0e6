#include "isolation/IsolationWorker.h"

#include <exception>
#include <utility>

#include "platform/sysutils/DatabaseError.h"

namespace {

// The failures by which an engine keeps an anomaly from happening.
bool prevents(DatabaseErrorKind kind)
{
    return kind == DatabaseErrorKind::Serialization || kind == DatabaseErrorKind::Busy ||
           kind == DatabaseErrorKind::Conflict;
}

std::string codeOf(const EDatabaseError& e)
{
    if (!e.sqlState().empty())
        return "SQLSTATE " + e.sqlState();
    if (e.nativeCode() != 0)
        return "native code " + std::to_string(e.nativeCode());
    return {};
}

}  // namespace

TIsolationWorker::TIsolationWorker(TIsolationLayer& layer, const std::string& mode, unsigned index)
    : thread_([this, &layer, mode, index] { work(layer, mode, index); })
{
}

TIsolationWorker::~TIsolationWorker()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TIsolationWorker::post(std::size_t step, const TIsolationStep& what, const std::string& sql)
{
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back({step, what.action, sql});
    }
    changed_.notify_all();
}

bool TIsolationWorker::waitIdle(std::optional<Clock::time_point> until)
{
    std::unique_lock lock(mutex_);
    const auto idle = [this] { return !running_ && tasks_.empty(); };
    if (!until) {
        changed_.wait(lock, idle);
        return true;
    }
    return changed_.wait_until(lock, *until, idle);
}

std::string TIsolationWorker::failure()
{
    const std::lock_guard lock(mutex_);
    return failure_;
}

std::map<std::size_t, TStepOutcome> TIsolationWorker::endScenario()
{
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back({0, TStepAction::Rollback, "", true});
    }
    changed_.notify_all();
    waitIdle(std::nullopt);
    const std::lock_guard lock(mutex_);
    return std::exchange(outcomes_, {});
}

void TIsolationWorker::work(TIsolationLayer& layer, const std::string& mode, unsigned index)
{
    std::unique_ptr<TIsolationSession> session;
    try {
        session = layer.openSession(mode, index);
    } catch (const std::exception& e) {
        const std::lock_guard lock(mutex_);
        failure_ = e.what();
    }
    std::unique_lock lock(mutex_);
    running_ = false;
    changed_.notify_all();
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
        if (tasks_.empty())
            break;
        const Task task = tasks_.front();
        running_ = true;
        tasks_.pop_front();
        if (task.end) {
            const bool lost = std::exchange(lost_, false);
            lock.unlock();
            if (lost) {
                session.reset();
                try {
                    session = layer.openSession(mode, index);
                } catch (const std::exception& e) {
                    const std::lock_guard failed(mutex_);
                    failure_ = e.what();
                }
            } else if (session)
                rollBack(*session);
            lock.lock();
            refused_ = false;
            running_ = false;
            changed_.notify_all();
            continue;
        }
        const bool skip = !session || refused_ || !failure_.empty();
        lock.unlock();
        TStepOutcome outcome;
        if (!skip) {
            const Clock::time_point began = Clock::now();
            outcome = perform(*session, task);
            outcome.took =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
        }
        lock.lock();
        outcomes_[task.step] = std::move(outcome);
        running_ = false;
        changed_.notify_all();
    }
    lock.unlock();
    session.reset();
}

TStepOutcome TIsolationWorker::perform(TIsolationSession& session, const Task& task)
{
    TStepOutcome outcome;
    outcome.ran = true;
    try {
        switch (task.action) {
        case TStepAction::Begin:
            session.begin();
            break;
        case TStepAction::Commit:
            session.commit();
            break;
        case TStepAction::Rollback:
            session.rollback();
            break;
        case TStepAction::Execute:
            session.execute(task.sql);
            break;
        case TStepAction::Query:
            outcome.rows = session.query(task.sql);
            break;
        }
        return outcome;
    } catch (const EDatabaseError& e) {
        if (e.kind() == DatabaseErrorKind::Connection) {
            outcome.error = e.what();
            outcome.unanswered = true;
            const std::lock_guard lock(mutex_);
            refused_ = true;
            lost_ = true;
            return outcome;
        }
        if (!prevents(e.kind())) {
            const std::lock_guard lock(mutex_);
            failure_ = e.what();
            return outcome;
        }
        outcome.error = e.what();
        outcome.code = codeOf(e);
    } catch (const std::exception& e) {
        const std::lock_guard lock(mutex_);
        failure_ = e.what();
        return outcome;
    }
    rollBack(session);
    const std::lock_guard lock(mutex_);
    refused_ = true;
    return outcome;
}

// The engine may have ended the transaction itself (a deadlock victim).
void TIsolationWorker::rollBack(TIsolationSession& session)
{
    try {
        if (session.inTransaction())
            session.rollback();
    } catch (const std::exception& e) {
        const std::lock_guard lock(mutex_);
        failure_ = e.what();
    }
}
