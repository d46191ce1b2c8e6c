# Address translators in network namespaces (root only). The server sits in a
# "public" namespace on a bridge; five client sites hang off it: one public
# host and four hosts behind a router namespace that translates with iptables:
#   full-cone            SNAT out, every inbound datagram DNAT-ed to the host
#   address-restricted   the same, inbound only from addresses the host sent to
#   port-restricted      MASQUERADE (replies only from the exact address:port)
#   symmetric            MASQUERADE --random (a new port per destination)
# Each site runs a holder (corvane-cli serve, sharing one file of its own) and
# five downloaders (corvane-cli get, one per holder) that find the holders
# through the server. Every download either completes byte-identical or ends
# with the command's own failure within its time limit; nothing may hang.
set -euo pipefail
source "$(dirname "$0")/../env.sh"
source "$top/scripts/lab.d/common.sh"
work=$lab_root/nat
skip() {
  { echo "## Address translators"; echo; echo "Skipped: $1"; } | section nat
  exit 0
}
[[ $(id -u) -eq 0 ]] || skip "needs root (network namespaces and iptables)."
command -v iptables >/dev/null || skip "iptables is missing (scripts/install-deps installs it)."
ip netns add cv-probe 2>/dev/null && ip netns del cv-probe || skip "network namespaces are not available here."
build_debug corvane-cli corvane-server
rm -rf "$work"; mkdir -p "$work"

kinds=(public full-cone address-restricted port-restricted symmetric)
namespaces=()
nat_cleanup() {
  lab_cleanup
  local ns
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
}
trap nat_cleanup EXIT
in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }
add_ns() { ip netns del "$1" 2>/dev/null || true; ip netns add "$1"; namespaces+=("$1"); in_ns "$1" ip link set lo up; }

# The public network: a bridge in cv-pub, the server at 198.51.100.1.
add_ns cv-pub
in_ns cv-pub ip link add br0 type bridge
in_ns cv-pub ip addr add 198.51.100.1/24 dev br0
in_ns cv-pub ip link set br0 up
# plug NS IFNAME INDEX: a veth from NS's IFNAME to the bridge.
plug() {
  ip link add "$2" netns "$1" type veth peer name "pub$3" netns cv-pub
  in_ns cv-pub ip link set "pub$3" master br0 up
  in_ns "$1" ip link set "$2" up
}
for i in "${!kinds[@]}"; do
  kind=${kinds[$i]}
  public_ip=198.51.100.$((10 + i))
  host=cv-h$i
  add_ns "$host"
  if [[ $kind == public ]]; then
    plug "$host" eth0 "$i"
    in_ns "$host" ip addr add "$public_ip/24" dev eth0
    continue
  fi
  router=cv-r$i
  add_ns "$router"
  plug "$router" wan "$i"
  in_ns "$router" ip addr add "$public_ip/24" dev wan
  ip link add lan netns "$router" type veth peer name eth0 netns "$host"
  in_ns "$router" ip addr add "10.$i.0.1/24" dev lan
  in_ns "$router" ip link set lan up
  in_ns "$host" ip addr add "10.$i.0.2/24" dev eth0
  in_ns "$host" ip link set eth0 up
  in_ns "$host" ip route add default via "10.$i.0.1"
  in_ns "$router" sysctl -qw net.ipv4.ip_forward=1
  ipt() { in_ns "$router" iptables "$@"; }
  case $kind in
    full-cone)
      ipt -t nat -A POSTROUTING -o wan -j SNAT --to-source "$public_ip"
      ipt -t nat -A PREROUTING -i wan -p udp -j DNAT --to-destination "10.$i.0.2" ;;
    address-restricted)
      ipt -t nat -A POSTROUTING -o wan -j SNAT --to-source "$public_ip"
      ipt -t nat -A PREROUTING -i wan -p udp -j DNAT --to-destination "10.$i.0.2"
      ipt -A FORWARD -i lan -o wan -m recent --name sent --rdest --set -j ACCEPT
      ipt -A FORWARD -i wan -m conntrack --ctstate ESTABLISHED,RELATED -j ACCEPT
      ipt -A FORWARD -i wan -m recent --name sent --rsource --rcheck -j ACCEPT
      ipt -A FORWARD -i wan -j DROP ;;
    port-restricted)
      ipt -t nat -A POSTROUTING -o wan -j MASQUERADE ;;
    symmetric)
      ipt -t nat -A POSTROUTING -o wan -j MASQUERADE --random ;;
  esac
done

# The server and the accounts.
data=$work/data
port=8000
spawn "$work/server.log" ip netns exec cv-pub "$server_bin" --data "$data" --main-port $port \
  --message-port $((port + 1)) --http-port 0 --host 0.0.0.0 --pwhash-ops 1 --pwhash-mem 8192
wait_for "$work/server.log" 'listening on UDP' 20 || { cat "$work/server.log" >&2; exit 1; }
new_account() { "$server_bin" admin --data "$data" --pwhash-ops 1 --pwhash-mem 8192 create-account --password pw | head -1; }
as_user() { local ns=$1 who=$2; shift 2; in_ns "$ns" "$cli" --home "$work/home-$who" --server 198.51.100.1:$port --account "$who" --password pw "$@"; }

# Holders: each shares one file of its own and stays online.
holders=()
for i in "${!kinds[@]}"; do
  account=$(new_account)
  holders+=("$account")
  mkdir -p "$work/share-$i"
  head -c $((300000 + i)) /dev/urandom >"$work/share-$i/Site $i.mp3"
  as_user "cv-h$i" "$account" share add "$work/share-$i" >"$work/share-$i.log" 2>&1
  spawn "$work/holder-$i.log" ip netns exec "cv-h$i" "$cli" --home "$work/home-$account" \
    --server 198.51.100.1:$port --account "$account" --password pw serve
done
for i in "${!kinds[@]}"; do
  wait_for "$work/holder-$i.log" 'sharing [0-9]+ files' 30 || echo "holder $i did not come up" >&2
done
# Wait until every holder's file can be found (the announcement and the NAT type settle).
searcher=$(new_account)
end=$((SECONDS + 60))
while ((SECONDS < end)); do
  found=$(as_user cv-h0 "$searcher" search site 2>/dev/null | grep -c . || true)
  ((found >= ${#kinds[@]})) && break
  sleep 2
done
sleep 10  # the NAT classification of the last logins
# The type the server assigned each site's holder, from its session table.
types=()
for i in "${!kinds[@]}"; do
  t=$(sqlite3 "$data/corvane-server.db" "SELECT nat_type FROM sessions WHERE account = ${holders[$i]}" 2>/dev/null || true)
  types+=("${t:-?}")
done

# Downloaders: one site at a time, its five gets (one per holder) at once, so
# each holder serves one downloader at a time, inside its two upload channels.
limit=120
codes=()
t0=$SECONDS
for d in "${!kinds[@]}"; do
  pids=()
  for h in "${!kinds[@]}"; do
    account=$(new_account)
    size=$((300000 + h))
    spawn "$work/get-$d-$h.log" timeout $limit ip netns exec "cv-h$d" "$cli" --home "$work/home-$account" \
      --server 198.51.100.1:$port --account "$account" --password pw get "Site $h.mp3" "$size" \
      --dest "$work/got-$d-$h/Site $h.mp3"
    pids+=("$spawned")
  done
  for pid in "${pids[@]}"; do c=0; wait "$pid" || c=$?; codes+=("$c"); done
done
took=$((SECONDS - t0))
"$server_bin" admin --data "$data" --pwhash-ops 1 --pwhash-mem 8192 online >"$work/online.txt" 2>&1 || true

# Whether the rules let a downloader of type OWN try a holder of type PEER.
fits() {
  case $1 in
    0|1) [[ $2 =~ ^[0-4]$ ]] ;;
    2) [[ $2 =~ ^[012]$ ]] ;;
    3|4) [[ $2 =~ ^[01]$ ]] ;;
    *) false ;;
  esac
}
hung=0; identical=0; failed=0
rows=()
k=0
for d in "${!kinds[@]}"; do
  row="| ${kinds[$d]} (${types[$d]}) |"
  for h in "${!kinds[@]}"; do
    c=${codes[$k]}; k=$((k + 1))
    if [[ $c -eq 124 ]]; then cell="HUNG"; hung=$((hung + 1))
    elif [[ $c -eq 0 ]] && cmp -s "$work/share-$h/Site $h.mp3" "$work/got-$d-$h/Site $h.mp3"; then
      cell="ok"; identical=$((identical + 1))
    else cell="exit $c"; failed=$((failed + 1)); fi
    rule="no try"
    fits "${types[$d]}" "${types[$h]}" && rule="tried"
    row+=" $cell ($rule) |"
  done
  rows+=("$row")
done
{
  echo "## Address translators"
  echo
  echo 'Command: `scripts/lab nat` (root; network namespaces, veth pairs, iptables).'
  echo
  echo "The server runs in a public namespace (198.51.100.1, a bridge); each site is a host namespace,"
  echo "behind a router namespace except the public one. Each site's holder shares one 300 KB file and"
  echo "stays online (\`serve\`, which has the server check its translator type at login); the sites'"
  echo "downloaders run one site at a time, its five gets (\`get NAME SIZE\`, holders named by the server)"
  echo "at once, each under a ${limit} s limit. Rows: the downloader's site, columns: the"
  echo "holder's site; in brackets the NAT type the server assigned, and whether the rules let that pair try."
  echo
  header="| downloader \\ holder |"; sep="|---|"
  for i in "${!kinds[@]}"; do header+=" ${kinds[$i]} (${types[$i]}) |"; sep+="---|"; done
  echo "$header"; echo "$sep"
  printf '%s\n' "${rows[@]}"
  echo
  echo "- completed byte-identical: $identical, ended with a failure: $failed, hung past the limit: **$hung** (all done in ${took} s)"
  echo "- A server with one address cannot tell an address-restricted translator from a full cone:"
  echo "  its probe comes from the address the client talked to, so both let it in (type 1). Peers then"
  echo "  probe such a client directly and its translator drops them: the address-restricted column."
  echo "- Still failing where the rules try: a downloader and a holder behind the same translator"
  echo "  (the diagonal: the server names only outside addresses, and these translators do not loop"
  echo "  back), and two port-restricted sites: the holder's notice, dropped by the downloader's"
  echo "  translator, leaves a tracked connection there that makes it map the downloader's probe to"
  echo "  another port, which the holder's translator then drops."
} | section nat
[[ $hung -eq 0 ]]
