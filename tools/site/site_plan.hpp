#pragma once
#include <string>
#include <vector>

#include "base/error.hpp"
#include "site_definition.hpp"
#include "site_names.hpp"
#include "version_tree.hpp"

// What each version of each instance must hold on the server. Players skip versions and the
// launcher applies one update archive over whatever it has, so every version's update archive
// and clean-up list are made against all the earlier versions the site still lists.

namespace quorvel::site {

struct VersionPlan {
    std::string version;
    std::string web;    // the profile's `web` for this version
    ServedPath served;  // where its three files go in the served tree
    VersionTree tree;
    std::vector<std::string> update_files;  // added or changed since any earlier listed version
    std::vector<std::string> removed;       // files of earlier listed versions this one lacks
};

struct InstancePlan {
    const InstanceSource* source = nullptr;
    std::vector<VersionPlan> versions;  // oldest first
};

/// The folder a key's players install into: the instance's, or for a key pinned to an older
/// version that does not share it, the instance's with the version added ("Trail Pack 1.0").
std::string instance_folder(const InstanceSource& instance, const KeySource& key);

/// Reads every version folder and works out the archives' contents. Fails, naming the files,
/// when a version removes more than five files, turns a folder into a file, holds a name the
/// launcher cannot carry or two that differ only in case; or when a key's instance folder is one
/// the launcher refuses or one another instance's keys install into.
Result<std::vector<InstancePlan>> plan_site(const SiteDefinition& site);

}  // namespace quorvel::site
