#!/usr/bin/env bash
# Builds the disk image of the test guest (a Debian 12 amd64 machine with i386 multiarch,
# 32-bit Wine, Xvfb and the zh_CN/en_US UTF-8 locales) unless it is cached, and prints the
# cache directory that holds it: vmlinuz, initrd.img, rootfs.ext4 and the file "ready".
#
# The cache lives outside the clone, in $TARN_GUEST_CACHE (default /var/cache/tarn-guest), in
# a directory named after a hash of the recipe files (this script, guest/init, guest/bake.sh),
# so a fresh clone reuses it and a changed recipe builds a new one. The build runs under a lock
# in a scratch directory beside the cache and is renamed into place only when complete: a
# directory without "ready" is never used. Runs need root (mmdebstrap --mode=root); the guest
# boots from the image with -snapshot, so nothing ever writes to the cached files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache_root=${TARN_GUEST_CACHE:-/var/cache/tarn-guest}
recipe=("$here/guest-image.sh" "$here/guest/init" "$here/guest/bake.sh")
hash=$(cat "${recipe[@]}" | sha256sum | cut -c1-16)
dir=$cache_root/$hash

if [ -f "$dir/ready" ]; then
  echo "$dir"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
mkdir -p "$cache_root"
exec 9>"$cache_root/$hash.lock"
flock 9
if [ -f "$dir/ready" ]; then
  echo "$dir"
  exit 0
fi
rm -rf "$dir"  # left by an interrupted rename; ours alone, since we hold the lock

work=$(mktemp -d "$cache_root/.build-$hash.XXXXXX")
log=$cache_root/$hash.log
finish() {
  local status=$?
  rm -rf "$work"
  if [ $status -ne 0 ]; then
    echo "guest-image: the build failed; the end of $log:" >&3
    tail -n 40 "$log" >&3
  fi
}
trap finish EXIT
echo "guest-image: building $dir (log: $log)" >&2
started=$(date +%s)
# Everything the build prints goes to the log; stdout (fd 4) carries only the directory.
exec 3>&2 4>&1 >"$log" 2>&1
set -x
root=$work/root
out=$work/out
mkdir -p "$out"

# 1. The root file system, from the host's own apt source. Documentation and message catalogs
# are never unpacked. The initramfs loads only what the boot needs (the 9p modules are loaded by
# our init from the root file system), which makes it 6 MB instead of 36. Our own descriptors
# stay out of it: apt's hooks run under dash, which cannot name a descriptor above 9, and with
# ours open mmdebstrap's pipe lands on 11.
packages=(
  linux-image-amd64 initramfs-tools busybox kmod
  wine wine32:i386 libwine:i386 fonts-wine
  xvfb xauth locales cmake
)
nice mmdebstrap --mode=root --variant=minbase --architectures=amd64,i386 \
  --include="$(
    IFS=,
    echo "${packages[*]}"
  )" \
  --dpkgopt='path-exclude=/usr/share/man/*' \
  --dpkgopt='path-exclude=/usr/share/doc/*' \
  --dpkgopt='path-exclude=/usr/share/info/*' \
  --dpkgopt='path-exclude=/usr/share/locale/*' \
  --dpkgopt='path-include=/usr/share/locale/locale.alias' \
  --customize-hook='sed -i -E "s/^# *((zh_CN|en_US)\.UTF-8 UTF-8)/\1/" "$1/etc/locale.gen"' \
  --customize-hook='chroot "$1" locale-gen' \
  --customize-hook='sed -i "s/^MODULES=.*/MODULES=list/" "$1/etc/initramfs-tools/initramfs.conf"' \
  --customize-hook='printf "virtio_pci\nvirtio_blk\next4\n" >>"$1/etc/initramfs-tools/modules"' \
  --customize-hook='chroot "$1" update-initramfs -u -k all' \
  bookworm "$root" /etc/apt/sources.list.d/debian.sources 3>&- 4>&- 9>&-

# 2. Kernel and initramfs go beside the image; our init goes in.
kernel_version=$(basename "$(ls -d "$root"/lib/modules/*)")
cp "$root/boot/vmlinuz-$kernel_version" "$out/vmlinuz"
cp "$root/boot/initrd.img-$kernel_version" "$out/initrd.img"
rm -rf "${root:?}"/boot/*
install -m 755 "$here/guest/init" "$root/sbin/tarn-init"

# 3. Trimming: of the kernel modules only those of the disk, ext4 and the 9p share stay; apt's
# lists and caches go.
modules=$root/lib/modules/$kernel_version
keep=$(
  for module in virtio_pci virtio_blk ext4 9p 9pnet_virtio; do
    chroot "$root" modprobe -S "$kernel_version" --show-depends "$module"
  done | awk -v root="$root" '$1 == "insmod" { print root $2 }' | sort -u
)
[ -n "$keep" ]
find "$modules" -name '*.ko*' | sort | comm -23 - <(echo "$keep") | xargs rm -f
find "$modules" -type d -empty -delete
chroot "$root" depmod "$kernel_version"
rm -rf "$root"/var/lib/apt/lists/* "$root"/var/cache/apt/* "$root"/var/cache/debconf/*-old \
  "$root"/var/log/*

# 4. The ext4 image, made from the directory without mounting anything; 1.5 GB stay free for
# what the tests write (the file is sparse, so the free room costs no disk).
size_mb=$(($(du -sm "$root" | cut -f1) + 1536))
mke2fs -q -t ext4 -L tarn-guest -d "$root" "$out/rootfs.ext4" "${size_mb}M"
rm -rf "$root"

# 5. The Wine prefix is baked in the guest itself, which alone can run 32-bit programs: one
# boot, writable this once, runs guest/bake.sh from the share and powers off.
share=$work/share
mkdir -p "$share"
cp "$here/guest/bake.sh" "$share/guest-main.sh"
failed=$cache_root/$hash.failed  # what a failed bake leaves for a look: its share and image
rm -rf "$failed"
cp --sparse=always "$out/rootfs.ext4" "$work/unbaked.ext4"
timeout 1800 qemu-system-x86_64 -accel tcg,thread=multi -smp 2 -m 2048 -cpu max,smap=off \
  -bios /usr/share/qemu/qboot.rom -nographic -no-reboot -nic none \
  -kernel "$out/vmlinuz" -initrd "$out/initrd.img" \
  -append "console=ttyS0 root=/dev/vda rw panic=-1 init=/sbin/tarn-init" \
  -drive "file=$out/rootfs.ext4,if=virtio,format=raw,discard=unmap" \
  -virtfs "local,path=$share,mount_tag=tarn,security_model=none,id=tarn" \
  </dev/null >"$cache_root/$hash.console.log" 2>&1 || true
cat "$share/guest-main.log" || true
if [ ! -f "$share/baked" ]; then
  mkdir -p "$failed"
  mv "$share" "$work/unbaked.ext4" "$failed/"
  echo "guest-image: baking the Wine prefix failed; its share and image are in $failed" >&3
  exit 1
fi
rm -f "$work/unbaked.ext4"
e2fsck -fp "$out/rootfs.ext4" || [ $? -le 1 ]

touch "$out/ready"
mv -T "$out" "$dir"
set +x
echo "guest-image: built $dir in $(($(date +%s) - started)) s," \
  "$(du -sh --apparent-size "$dir/rootfs.ext4" | cut -f1) image," \
  "$(du -sh "$dir" | cut -f1) on disk" >&3
echo "$dir" >&4
