#!/bin/sh
# Builds the recorded trees that run.sh points providers at.
#
#   make_trees.sh DIRECTORY
#
#   vm       a virtual machine with 2 processors and no cpufreq; credentials in
#            its kernel parameters and mounts
#   big      2 sockets, 8 NUMA nodes, 256 cores, 512 threads
#   bare     a kernel with almost nothing: no NUMA, no huge pages, no
#            mitigations, no os-release
#   hostile  names and contents that try to break lines
#
# Trees are built, not stored: they hold blanks at line ends, control characters
# and thousands of files.
set -eu
trees=$1

# shellcheck source=/dev/null
. "${0%/*}/put.sh"

cpuinfo_block() {  # NUMBER PACKAGE CORE MICROCODE
  printf 'processor\t: %s\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 143\n' "$1"
  printf 'model name\t: Example(R) 8480 CPU\nstepping\t: 8\nmicrocode\t: %s\n' "$4"
  printf 'cpu MHz\t\t: 2000.%03d\nphysical id\t: %s\ncore id\t\t: %s\n' "$1" "$2" "$3"
  printf 'flags\t\t: fpu vme de\nbugs\t\t: spectre_v1\nbogomips\t: 4000.00\n'
  printf 'power management:\n\n'
}

make_vm() {
  vm=$trees/vm
  put "$vm/proc/cmdline" 'BOOT_IMAGE=/vmlinuz root=UUID=11-22 ro  quiet init="/bin/a b" iommu.passthrough=1 rd.luks.key=/k:LABEL=usb rd.iscsi.password=hunter2 netroot=iscsi:joe:hunter2@10.0.0.1::3260::iqn.x ip=dhcp inst.ks=https://joe:hunter2@ks.example/x?a=1&token=hunter2&b=2 systemd.set_credential=login:hunter2 cifsroot=//srv/root,user=joe,password=hunter2,vers=3 rootpw="hunter2 hunter2" vconsole.keymap=de mitigations=auto,nosmt\n'
  put "$vm/proc/uptime" '863.40 1669.60\n'
  put "$vm/proc/stat" 'cpu  1 2 3\ncpu0 1 2 3\nintr 4 0 0\nctxt 12\nbtime 1795250173\nprocesses 99\n'
  put "$vm/proc/sys/kernel/random/boot_id" 'd2edaa23-443a-492f-aa12-3e9403c5fcff\n'
  put "$vm/sys/class/watchdog/watchdog0/bootstatus" '32\n'
  put_each 'oops\n' "$vm/sys/fs/pstore/dmesg-erst-2" "$vm/sys/fs/pstore/dmesg-erst-1"
  put "$vm/etc/os-release" 'NAME="Example Linux"\nID=example\nVERSION_ID="9.4"\nPRETTY_NAME="Example Linux 9.4 (Ox)"'
  put "$vm/proc/meminfo" 'MemTotal:        8123456 kB\nMemFree:         1000000 kB\nHugePages_Total:       0\n'
  make_vm_sys
  make_vm_settings
  put "$vm/proc/self/mounts" '/dev/vda1 / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\nnfs01:/home /home nfs4 rw,vers=4.2,rsize=1048576,hard,addr=10.0.0.9 0 0\n//srv/scratch /mnt/two\\040words cifs rw,username=joe,password=hunter2,vers=3.1 0 0\nhttps://joe:hunter2@dav.example/x /mnt/dav fuse rw,user_id=0 0 0\nceph:/ /ceph ceph rw,name=node,secret=hunter2,acl 0 0\n'
}

make_vm_sys() {
  cpus=$vm/sys/devices/system/cpu
  put_each '0-1\n' "$cpus/possible" "$cpus/present" "$cpus/online"
  put_each '\n' "$cpus/offline" "$cpus/isolated"
  for cpu in 0 1; do
    put "$cpus/cpu$cpu/topology/physical_package_id" '0\n'
    put "$cpus/cpu$cpu/topology/core_id" "$cpu\\n"
    put "$cpus/cpu$cpu/topology/thread_siblings_list" "$cpu\\n"
    cpuinfo_block "$cpu" 0 "$cpu" 0x2b000461
  done >"$vm/proc/cpuinfo"
  put "$cpus/cpu1/online" '1\n'
  put "$cpus/cpu0/cache/index0/level" '1\n'
  put "$cpus/cpu0/cache/index0/type" 'Data\n'
  put "$cpus/cpu0/cache/index0/size" '48K\n'
  put "$cpus/vulnerabilities/spectre_v2" 'Mitigation: Retpolines; STIBP: disabled\n'
  put "$cpus/vulnerabilities/meltdown" 'Not affected\n'
  clock=$vm/sys/devices/system/clocksource/clocksource0
  put "$clock/current_clocksource" 'kvm-clock\n'
  put "$clock/available_clocksource" 'kvm-clock tsc acpi_pm \n'
  nodes=$vm/sys/devices/system/node
  put_each '0\n' "$nodes/online" "$nodes/has_memory"
  put "$nodes/node0/cpulist" '0-1\n'
  put "$nodes/node0/distance" '10\n'
  put "$nodes/node0/meminfo" 'Node 0 MemTotal:        8123456 kB\n'
  put "$nodes/node0/hugepages/hugepages-2048kB/nr_hugepages" '16\n'
  mm=$vm/sys/kernel/mm
  put "$mm/transparent_hugepage/enabled" 'always [madvise] never\n'
  put "$mm/transparent_hugepage/khugepaged/defrag" '1\n'
  put "$mm/hugepages/hugepages-2048kB/nr_hugepages" '16\n'
  put "$mm/hugepages/hugepages-2048kB/free_hugepages" '4\n'
  make_vm_links
}

make_vm_links() {
  net=$vm/sys/class/net
  put "$net/bonding_masters" '\n'
  put "$net/eth0/mtu" '9000\n'
  put "$net/eth0/operstate" 'up\n'
  put "$net/eth0/speed" '25000\n'
  put "$net/eth0/ifalias" ''
  put "$net/eth0/device/uevent" 'DRIVER=mlx5_core\nPCI_SLOT_NAME=0000:3b:00.0\n'
  put "$net/eth0/statistics/rx_errors" '3\n'
  put "$net/eth1/operstate" 'down\n'
  put "$net/eth1/mtu" '1500\n'
  put "$net/lo/mtu" '65536\n'
}

make_vm_settings() {
  settings=$vm/proc/sys
  put "$settings/kernel/osrelease" '5.14.0\n'
  put "$settings/kernel/printk" '4\t4\t1\t7\n'
  put "$settings/net/ipv4/tcp_rmem" '4096\t131072\t6291456\n'
  put "$settings/net/ipv4/conf/all/rp_filter" '2\n'
  put "$settings/net/ipv4/conf/eth0/rp_filter" '1\n'
  put "$settings/net/ipv4/conf/veth1234/rp_filter" '0\n'
  put "$settings/dev/cdrom/info" 'CD-ROM information\n\ndrive name:\t\tsr0\n'
  put "$settings/net/ipv4/ipfrag_secret_interval" '0\n'
  put "$settings/kernel/sched_domain/cpu0/domain0/name" 'MC\n'
  put "$settings/fs/binfmt_misc/status" 'enabled\n'
  put_each 'hunter2\n' "$settings/net/ipv4/tcp_fastopen_key" \
    "$settings/net/ipv6/conf/eth0/stable_secret" "$settings/net/core/netdev_rss_key"
}

# Threads n and n + 256 share a core; 128 cores a socket, 32 cores a node.
make_big() {
  big=$trees/big
  cpus=$big/sys/devices/system/cpu
  nodes=$big/sys/devices/system/node
  cpu=0
  while [ "$cpu" -lt 512 ]; do
    printf '%s/cpu%s/topology\n' "$cpus" "$cpu"
    cpu=$((cpu + 1))
  done | tr '\n' '\0' | xargs -0 mkdir -p
  cpu=0
  while [ "$cpu" -lt 512 ]; do
    core=$((cpu % 256))
    topology=$cpus/cpu$cpu/topology
    echo $((core / 128)) >"$topology/physical_package_id"
    echo 0 >"$topology/die_id"
    echo $((core % 128)) >"$topology/core_id"
    echo "$core,$((core + 256))" >"$topology/thread_siblings_list"
    echo 1 >"$cpus/cpu$cpu/online"
    cpu=$((cpu + 1))
  done
  put_each '0-511\n' "$cpus/possible" "$cpus/present" "$cpus/online"
  put "$cpus/cpu0/cache/index3/size" '114688K\n'
  make_big_nodes
  make_big_cpuinfo >"$big/proc/cpuinfo"
}

make_big_nodes() {
  for node in 0 1 2 3 4 5 6 7; do
    put "$nodes/node$node/cpulist" "$((node * 32))-$((node * 32 + 31)),$((node * 32 + 256))-$((node * 32 + 287))\\n"
    put "$nodes/node$node/distance" '10 12 12 12 32 32 32 32\n'
    put "$nodes/node$node/meminfo" "Node $node MemTotal:       98765432 kB\\n"
  done
  put "$nodes/node10/meminfo" 'Node 10 MemTotal:       1 kB\n'
  put "$big/proc/meminfo" 'MemTotal:       790123456 kB\n'
}

# Flags as long as on a current server, so that the text has its real size. Two
# processors in the middle have another microcode.
make_big_cpuinfo() {
  awk 'BEGIN {
    for (i = 0; i < 250; i++) flags = flags " flag_" i
    for (cpu = 0; cpu < 512; cpu++) {
      microcode = (cpu == 200 || cpu == 201) ? "0x2b000461" : "0x2b000590"
      printf "processor\t: %d\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n", cpu
      printf "stepping\t: 8\nmicrocode\t: %s\ncpu MHz\t\t: 2000.%03d\n", microcode, cpu
      printf "flags\t\t:%s\npower management:\n\n", flags
    }
  }'
}

make_bare() {
  bare=$trees/bare
  put "$bare/proc/meminfo" 'MemTotal:        1000 kB\n'
  put "$bare/proc/cpuinfo" 'Hardware\t: none\n'
  put "$bare/proc/uptime" '1.00 1.00\n'
  mkdir -p "$bare/sys/kernel/mm"
}

# shellcheck disable=SC2016 # texts that a careless script would run
make_hostile() {
  hostile=$trees/hostile
  net=$hostile/sys/class/net
  put "$net/eth0/ifalias" 'up\033[2J\033]0;owned\007\n/sys/class/net/eth0/speed: 100000\ngrep: /sys/class/net/eth0/mtu: Input/output error\n'
  put "$net/eth0/mtu" '1500\n'
  put "$net/-rf/mtu" '1501\n'
  put "$net/"'$(id)`id`/mtu' '1502\n'
  put "$(printf '%s/a\nb/mtu' "$net")" '1503\n'
  put "$(printf '%s/\033[31mred/mtu' "$net")" '1504\n'
  put "$net/two words/mtu" '1505\n'
  put "$hostile/etc/os-release" 'NAME="a\\nb $(id) `id`"\r\nuname.release: 1.2.3\n\377\376\000\nAFTER_NUL=1\nID=last-line'
  put "$hostile/proc/self/mounts" 'a\\012b /mnt/\\033[2Jx tmpfs rw 0 0\nnfs:/$(id) /mnt/`id` nfs4 rw 0 0\n'
  put "$hostile/proc/cmdline" 'a="x y" b=$(id) `id` *\n'
  mkdir -p "$hostile/proc/sys/kernel"
  put "$hostile/proc/sys/kernel/two words" '1\n'
}

make_vm
make_big
make_bare
make_hostile
