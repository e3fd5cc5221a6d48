# Sourced by the tool tests: make_realms REALMGEN DATA FOLDER makes the grid files of every world's
# realms of the sample data DATA in its copy FOLDER, as scripts/run.sh does.
make_realms() {
  local gen realm
  for gen in "$2"/Missions/*/*/realm.gen; do
    realm=$(dirname "${gen#"$2"/}")
    "$1" "$gen" "$3/$realm" >/dev/null
  done
}
