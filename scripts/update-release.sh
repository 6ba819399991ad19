#!/usr/bin/env bash
# Release tool for Lumasong's update feed (an RSS 2.0 appcast with the sparkle
# namespace). Packages are signed with Ed25519 by the openssl command; the
# private key never goes into the repository, only the public key does (the
# CMake variable LUMASONG_UPDATE_PUBLIC_KEY). Each enclosure carries two
# signatures: sparkle:edSignature of the package's bytes, and
# lumasong:releaseSignature of "VERSION\nLENGTH\nSHA256-HEX", which ties the
# package to the version it was released as.
#
#   update-release.sh keygen KEY.pem             new key pair; prints the public key
#   update-release.sh public-key KEY.pem         prints the public key (base64, raw 32 bytes)
#   update-release.sh sign KEY.pem PACKAGE       prints the package's signature (base64, raw 64 bytes)
#   update-release.sh sign-release KEY.pem VERSION PACKAGE
#                                                prints the release signature (base64, raw 64 bytes)
#   update-release.sh entry --key KEY.pem --version V [--short S] --notes URL
#                           --base-url URL [--link URL] PACKAGE...
#                                                prints the feed item of a release: one
#                                                enclosure per package (.AppImage, .deb)
#   update-release.sh appcast --title T --link URL ENTRY-FILE...
#                                                prints the whole feed around the items
set -euo pipefail

sparkle_ns="http://www.andymatuschak.org/xml-namespaces/sparkle"
lumasong_ns="https://lumasong.app/xml-namespaces/update"

die() { echo "update-release.sh: $*" >&2; exit 2; }

xml_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$1"; }

public_key() {
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
}

sign() {
  local key=$1 package=$2 tmp
  tmp=$(mktemp -d)
  openssl pkeyutl -sign -inkey "$key" -rawin -in "$package" -out "$tmp/signature"
  # Checks the signature against the public half before handing it out.
  openssl pkey -in "$key" -pubout -out "$tmp/public.pem"
  openssl pkeyutl -verify -pubin -inkey "$tmp/public.pem" -rawin -in "$package" -sigfile "$tmp/signature" >/dev/null \
    || { rm -rf "$tmp"; die "the signature of $package does not verify"; }
  base64 -w0 <"$tmp/signature"
  rm -rf "$tmp"
}

# What the release signature covers: the version, the size and the digest of the package.
release_statement() {
  local version=$1 package=$2
  printf '%s\n%s\n%s' "$version" "$(stat -c %s "$package")" "$(sha256sum "$package" | cut -d' ' -f1)"
}

sign_release() {
  local key=$1 version=$2 package=$3 tmp
  tmp=$(mktemp -d)
  release_statement "$version" "$package" >"$tmp/statement"
  sign "$key" "$tmp/statement"
  rm -rf "$tmp"
}

package_type() {
  case "$1" in
    *.AppImage) echo "application/vnd.appimage" ;;
    *.deb) echo "application/vnd.debian.binary-package" ;;
    *) die "$1: only .AppImage and .deb packages are offered" ;;
  esac
}

command=${1:-}
[ -n "$command" ] || die "usage: see the top of this file"
shift

case "$command" in
  keygen)
    [ $# -eq 1 ] || die "keygen KEY.pem"
    [ ! -e "$1" ] || die "$1 exists; not overwriting a key"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$1")
    echo "Private key: $1 (keep it out of the repository)" >&2
    echo "LUMASONG_UPDATE_PUBLIC_KEY=$(public_key "$1")"
    ;;
  public-key)
    [ $# -eq 1 ] || die "public-key KEY.pem"
    public_key "$1"
    echo
    ;;
  sign)
    [ $# -eq 2 ] || die "sign KEY.pem PACKAGE"
    sign "$1" "$2"
    echo
    ;;
  sign-release)
    [ $# -eq 3 ] || die "sign-release KEY.pem VERSION PACKAGE"
    [ -f "$3" ] || die "$3: no such file"
    sign_release "$1" "$2" "$3"
    echo
    ;;
  entry)
    key= version= short= notes= base= link=
    packages=()
    while [ $# -gt 0 ]; do
      case "$1" in
        --key) key=$2; shift 2 ;;
        --version) version=$2; shift 2 ;;
        --short) short=$2; shift 2 ;;
        --notes) notes=$2; shift 2 ;;
        --base-url) base=${2%/}; shift 2 ;;
        --link) link=$2; shift 2 ;;
        --*) die "unknown option $1" ;;
        *) packages+=("$1"); shift ;;
      esac
    done
    [ -n "$key" ] && [ -n "$version" ] && [ -n "$notes" ] && [ -n "$base" ] && [ ${#packages[@]} -gt 0 ] \
      || die "entry --key KEY.pem --version V [--short S] --notes URL --base-url URL [--link URL] PACKAGE..."
    [[ "$version" =~ ^[0-9] ]] || die "the version must start with a number"
    echo "<item xmlns:lumasong=\"$lumasong_ns\">"
    echo "  <title>Lumasong $(xml_escape "${short:-$version}")</title>"
    echo "  <pubDate>$(date -u -R)</pubDate>"
    echo "  <sparkle:version>$(xml_escape "$version")</sparkle:version>"
    echo "  <sparkle:shortVersionString>$(xml_escape "${short:-$version}")</sparkle:shortVersionString>"
    echo "  <sparkle:releaseNotesLink>$(xml_escape "$notes")</sparkle:releaseNotesLink>"
    [ -z "$link" ] || echo "  <link>$(xml_escape "$link")</link>"
    for package in "${packages[@]}"; do
      [ -f "$package" ] || die "$package: no such file"
      type=$(package_type "$package")
      length=$(stat -c %s "$package")
      signature=$(sign "$key" "$package")
      release_signature=$(sign_release "$key" "$version" "$package")
      url="$base/$(basename "$package")"
      echo "  <enclosure url=\"$(xml_escape "$url")\" length=\"$length\" type=\"$type\" sparkle:edSignature=\"$signature\""
      echo "             lumasong:releaseSignature=\"$release_signature\"/>"
    done
    echo "</item>"
    ;;
  appcast)
    title= link=
    entries=()
    while [ $# -gt 0 ]; do
      case "$1" in
        --title) title=$2; shift 2 ;;
        --link) link=$2; shift 2 ;;
        --*) die "unknown option $1" ;;
        *) entries+=("$1"); shift ;;
      esac
    done
    [ -n "$title" ] && [ -n "$link" ] || die "appcast --title T --link URL ENTRY-FILE..."
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo "<rss version=\"2.0\" xmlns:sparkle=\"$sparkle_ns\" xmlns:lumasong=\"$lumasong_ns\">"
    echo "<channel>"
    echo "  <title>$(xml_escape "$title")</title>"
    echo "  <link>$(xml_escape "$link")</link>"
    for entry in "${entries[@]}"; do
      cat "$entry"
    done
    echo "</channel>"
    echo "</rss>"
    ;;
  *)
    die "unknown command $command"
    ;;
esac
