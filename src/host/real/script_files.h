// What Linux tells about a file that is to be run as a script with the user's rights:
// whether anybody but its owner (or root) could have put its commands there, and where
// the file really is. Both host faces answer through these, on real files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

struct Account {
    std::string name;
    uint32_t uid;
    uint32_t group;  // its primary group
};

// The account databases as the group check reads them; each gives false when the
// database cannot answer (then nothing is trusted). A group with no entry has no
// members.
struct AccountLookups {
    std::function<bool(uint32_t group, std::vector<std::string>& members)> group_members;
    std::function<bool(std::vector<Account>& accounts)> all_accounts;
};
// The machine's own databases (group and passwd, through the C library).
const AccountLookups& system_accounts();

// Whether nobody but the owner, or root, belongs to the group: no other name in its
// member list (a name without an account counts as another), and no other account has
// it as its primary group.
bool group_has_only(uint32_t group, uint32_t owner, const AccountLookups& lookups);

// Why the file may not be run with the rights of this process; RunRefusal::NONE when
// it may. See Host::refusal_to_run for the rule; every link on the way to the file
// is judged by its directory too.
RunRefusal script_refusal(const char* path, const AccountLookups& lookups = system_accounts());

// The absolute name, symbolic links, "." and ".." resolved; false when there is none
// or it does not fit in size.
bool resolve_file_path(const char* path, char* resolved, size_t size);

}  // namespace host
