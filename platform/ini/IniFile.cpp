#include "platform/ini/IniFile.h"

#include <utility>

#include "platform/ini/DurableFile.h"
#include "platform/ini/IniDocument.h"

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    const std::optional<std::string> content = TDurableFile(fileName_).read();
    if (!content)
        return defaultValue;
    return TIniDocument(*content).value(section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value)
{
    WriteKeys(section, {{key, value}});
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    WriteKeys(section, {{key, std::nullopt}});
}

void TIniFile::WriteKeys(const std::string& section, const std::vector<Entry>& entries)
{
    bool creates = false;
    for (const auto& entry : entries) {
        if (entry.value) {
            TIniDocument::checkWritable(section, entry.key, *entry.value);
            creates = true;
        }
    }
    TDurableFile(fileName_).update(creates,
                                   [&](const std::string& content) -> std::optional<std::string> {
                                       TIniDocument document(content);
                                       for (const auto& entry : entries) {
                                           if (entry.value)
                                               document.set(section, entry.key, *entry.value);
                                           else
                                               document.remove(section, entry.key);
                                       }
                                       if (!document.changed())
                                           return std::nullopt;
                                       return document.text();
                                   });
}
