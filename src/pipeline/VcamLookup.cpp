/*
 * Finds which shared-memory section and semaphore names carry the user's virtual camera buffer,
 * and lets a writer move them. A writer that cannot use the well-known names calls
 * MakePrivateNames and hands the result to Publish, which stores it as two text lines; Find in a
 * reader parses those lines back and checks the section before following them. The identity
 * Publish returns is what Withdraw later needs. The object holds just the default names and a
 * folder path, and the methods that touch the record open the folder afresh.
 */
#include "pipeline/VcamLookup.h"

#include "platform/ObjectAccess.h"
#include "platform/RandomToken.h"
#include "platform/SharedMemory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

namespace mirava {

namespace {

// Far more than two names need; a longer file is not a record.
constexpr std::size_t MAX_RECORD_BYTES = 1024;
constexpr std::size_t MAX_NAME_LENGTH = 200;

std::optional<SVcamNames> ParseRecord(const std::string& text) {
    SVcamNames names;
    std::istringstream lines(text);
    std::string line;
    // Keys other than the two are skipped, and a repeated key keeps its last value. A line without
    // '=' is all key with an empty value, so a bare "buffer" line leaves an empty name that the
    // check below refuses.
    while (std::getline(lines, line)) {
        const auto nEquals = line.find('=');
        const std::string key = line.substr(0, nEquals);
        const std::string value = nEquals == std::string::npos ? "" : line.substr(nEquals + 1);
        if (key == "buffer")
            names.section = value;
        else if (key == "event")
            names.event = value;
    }
    if (!IsVcamObjectName(names.section) || !IsVcamObjectName(names.event))
        return std::nullopt;
    return names;
}

} // namespace

std::string VcamBufferName() {
    return std::string(VCAM_BUFFER_NAME) + "-" + std::to_string(geteuid());
}

std::string VcamEventName() {
    return std::string(VCAM_EVENT_NAME) + "-" + std::to_string(geteuid());
}

bool IsVcamObjectName(const std::string& name) {
    // The size test comes first because name[0] and begin() + 1 need a character to be there. The
    // lambda takes unsigned char since std::isalnum is undefined for negative values. "/cam-1"
    // passes; "/" and "/a/b" do not.
    return name.size() >= 2 && name.size() <= MAX_NAME_LENGTH && name[0] == '/' &&
           std::all_of(name.begin() + 1, name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

std::string CheckGivenVcamName(const std::string& option, const std::string& name) {
    if (name.empty() || IsVcamObjectName(name))
        return {};
    return option + " needs a name of at most " + std::to_string(MAX_NAME_LENGTH) +
           " characters, '/' and then letters, digits, '-' and '_', not '" + name + "'";
}

std::optional<SVcamNames> GivenVcamNames(const std::string& section, const std::string& event) {
    if (section.empty() && event.empty())
        return std::nullopt;
    // Each name falls back separately: for user 1000, section "/a" with no event gives "/a" and
    // "/VCAMBUFFEREVENT-1000". Nothing is validated here; CheckGivenVcamName does that.
    return SVcamNames{section.empty() ? VcamBufferName() : section,
                      event.empty() ? VcamEventName() : event};
}

CVcamLookup::CVcamLookup(SVcamNames wellKnown, std::filesystem::path runtimeFolder)
    : m_wellKnown(std::move(wellKnown)), m_runtimeFolder(std::move(runtimeFolder)) {
}

CVcamLookup CVcamLookup::ForThisUser() {
    const char* szRuntime = std::getenv("XDG_RUNTIME_DIR");
    // getenv returns null for an unset variable, which must not reach the path constructor; the
    // empty path stands for "no folder" in the other methods.
    return CVcamLookup({VcamBufferName(), VcamEventName()}, szRuntime ? szRuntime : "");
}

SVcamFound CVcamLookup::Find() const {
    // Starting from the well-known names means that every refusal below still returns names to
    // open; just the last branch replaces them.
    SVcamFound found{m_wellKnown, false, {}};
    if (m_runtimeFolder.empty())
        return found;
    const std::string notFollowed = "not following " + GetRecordPath().string() + ": ";
    const CPrivateFolder folder(m_runtimeFolder);
    if (!folder.IsOpen()) {
        found.note = notFollowed + folder.GetProblem();
        return found;
    }
    std::string why;
    const std::optional<std::string> text =
        folder.ReadPrivate(VCAM_RECORD_FILE, MAX_RECORD_BYTES, why);
    // An empty `why` leaves the note empty too, so the fallback is then silent.
    if (!text) {
        if (!why.empty())
            found.note = notFollowed + why;
        return found;
    }
    const std::optional<SVcamNames> names = ParseRecord(*text);
    if (!names) {
        found.note = notFollowed + "it does not name a buffer and an event";
        return found;
    }
    const std::optional<SObjectAccess> access = CSharedMemory::FindAccess(names->section);
    if (!access)
        found.note = notFollowed + "its buffer " + names->section + " is gone";
    else if (!IsPrivateToUser(*access))
        found.note =
            notFollowed + "its buffer " + names->section + " belongs to " + DescribeAccess(*access);
    else
        found = {*names, true,
                 "following " + GetRecordPath().string() + ": " + names->section + " and " +
                     names->event};
    return found;
}

SVcamNames CVcamLookup::MakePrivateNames() const {
    const std::string token = RandomToken();
    // Publish does not check names, so a caller has to test for this empty pair first.
    if (token.empty())
        return {};
    return {m_wellKnown.section + "-" + token, m_wellKnown.event + "-" + token};
}

std::optional<SFileIdentity> CVcamLookup::Publish(const SVcamNames& names,
                                                  std::string& problem) const {
    CPrivateFolder folder(m_runtimeFolder);
    if (!folder.IsOpen()) {
        problem = "there is no private runtime folder to publish other names in (" +
                  (m_runtimeFolder.empty() ? std::string("XDG_RUNTIME_DIR is not set")
                                           : folder.GetProblem()) +
                  ")";
        return std::nullopt;
    }
    // The layout must stay in step with ParseRecord, which splits at the first '=' of each line.
    const std::optional<SFileIdentity> written = folder.WriteWhole(
        VCAM_RECORD_FILE, "buffer=" + names.section + "\nevent=" + names.event + "\n");
    if (!written)
        problem = GetRecordPath().string() + " cannot be written (" + std::strerror(errno) + ")";
    return written;
}

void CVcamLookup::Withdraw(const SFileIdentity& published) const {
    CPrivateFolder(m_runtimeFolder).RemoveIfSame(VCAM_RECORD_FILE, published);
}

std::optional<std::filesystem::path> CVcamLookup::GetWriterClaim() const {
    if (m_runtimeFolder.empty() || !CPrivateFolder(m_runtimeFolder).IsOpen())
        return std::nullopt;
    return m_runtimeFolder / VCAM_CLAIM_FILE;
}

void CVcamLookup::RemoveRecord() const {
    if (!m_runtimeFolder.empty())
        CPrivateFolder(m_runtimeFolder).Remove(VCAM_RECORD_FILE);
}

} // namespace mirava
