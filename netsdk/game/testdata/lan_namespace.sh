#!/bin/sh
# Runs a command in a network of its own, started under "unshare -rn": this namespace is the host
# 10.9.0.1, a second one the far host 10.9.0.2, joined by a virtual cable; broadcasts to
# 255.255.255.255 reach both and nothing else. The far host's namespace is named to the command by
# DOV_LAN_PEER_PID (for nsenter).
set -e
ip link set lo up
ip link add lan0 type veth peer name lan1
ip addr add 10.9.0.1/24 dev lan0
ip link set lan0 up
ip route add default dev lan0
unshare -n sleep 3600 &
peer=$!
while [ "$(readlink /proc/$peer/ns/net)" = "$(readlink /proc/self/ns/net)" ]; do sleep 0.05; done
ip link set lan1 netns "$peer"
nsenter -t "$peer" -n sh -c 'ip link set lo up && ip addr add 10.9.0.2/24 dev lan1 && ip link set lan1 up && ip route add default dev lan1'
set +e
DOV_LAN_PEER_PID=$peer "$@"
status=$?
kill "$peer"
exit $status
