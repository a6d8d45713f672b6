#pragma once

namespace quorvel::platform {

/// Walks paths below a Folder one name at a time even where the kernel could resolve them beneath
/// the folder itself (as kernels before 5.6 must), so that tests cover both ways.
void resolve_name_by_name(bool always);

}  // namespace quorvel::platform
