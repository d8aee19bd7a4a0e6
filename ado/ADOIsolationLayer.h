#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ado/ADOIsolationSession.h"
#include "isolation/IsolationLayer.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/driver/Driver.h"

// The isolation test over the record-set data-access layer. Transaction index
// i runs on connection string i modulo their count (T1 on the first node of a
// cluster, T2 on the second); the table and the checks use the first.
class TADOIsolationLayer : public TIsolationLayer {
public:
    explicit TADOIsolationLayer(std::vector<std::string> connectionStrings);
    ~TADOIsolationLayer() override;

    std::string engine() override;
    std::vector<TIsolationMode> modes() override;
    void createTable(const std::string& table) override;
    void resetTable(const std::string& table) override;
    void enterMode(const std::string& mode) override;
    void cleanUp(const std::string& table) override;
    std::unique_ptr<TIsolationSession> openSession(const std::string& mode,
                                                   unsigned index) override;

private:
    adodb::TADOConnection& admin();
    void run(const std::string& sql);
    // Throws EUsageError for a mode the engine does not offer.
    const adodb::IsolationMode& modeNamed(const std::string& mode) const;
    TADOIsolationSetup setupOf(const std::string& mode) const;

    const std::vector<std::string> connectionStrings_;
    adodb::TADOConnection admin_;
    // The engine's modes, as engine() found them.
    std::vector<adodb::IsolationMode> modes_;
    // The file's journal mode before the first mode changed it.
    std::optional<std::string> journalMode_;
};
