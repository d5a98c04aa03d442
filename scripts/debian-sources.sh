# Sourced by the scripts that build libraries from Debian's own source
# packages: a private apt state folder under $deps/apt with deb-src lines
# derived from the machine's sources (the machine's apt configuration is never
# changed), and fetch_source, which unpacks a source package under $deps/src
# and names the version fetched in $deps/versions.txt.partial.
# The caller sets deps (an absolute folder).

# The private apt state: lists, cache and a source list of deb-src lines.
apt_dir="$deps/apt"
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
sources="$apt_dir/sources.list"
{
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$list" ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
  done
  # deb822 files: one deb-src line per address and suite of every deb stanza.
  for list in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$list" ]] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no")
          for (u in uris) for (s in suites)
            print "deb-src" (signed != "" ? " [signed-by=" signed "]" : "") " " uris[u] " " suites[s] " " components
        types = ""; signed = ""; components = ""; enabled = ""; delete uris; delete suites
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      {
        key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
        if (key == "Types") types = $0
        else if (key == "URIs") split($0, uris, " ")
        else if (key == "Suites") split($0, suites, " ")
        else if (key == "Components") components = $0
        else if (key == "Signed-By") signed = $0
        else if (key == "Enabled") enabled = tolower($0)
      }
      END { flush() }' "$list"
  done
} > "$sources"

apt_private=(-o "Dir::State=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Etc::SourceList=$sources" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root" -o "Debug::NoLocking=1")
# A repository without source indexes only warns; the ones needed are checked below.
apt-get "${apt_private[@]}" -qq update || true

# Fetches and unpacks the newest version of a source package whose files
# download (a listed security version is sometimes not served yet), or the
# version given.
fetch_source() {
  local package=$1 pinned=${2:-} version
  local versions
  versions=$(apt-cache "${apt_private[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V)
  [[ -z "$pinned" ]] || versions=$(grep -Fx -- "$pinned" <<<"$versions" || true)
  [[ -n "$versions" ]] || { echo "no source package $package in $sources" >&2; return 1; }
  for version in $versions; do
    rm -rf "$deps/src/$package"
    mkdir -p "$deps/src/$package"
    if (cd "$deps/src/$package" && apt-get "${apt_private[@]}" -qq source "$package=$version" >/dev/null 2>&1); then
      echo "$package $version" >> "$deps/versions.txt.partial"
      find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d
      return 0
    fi
    echo "$package $version did not download, trying an older one" >&2
  done
  return 1
}
