#!/usr/bin/env bash
# UnderWindowManager.sh COMMAND...: runs COMMAND on a private virtual X server under the
# openbox window manager and exits with COMMAND's status. Skips (status 77) when Xvfb or
# openbox is missing.
set -uo pipefail
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
  [[ -n "${wm_pid:-}" ]] && kill "$wm_pid" 2>/dev/null
  [[ -n "${x_pid:-}" ]] && kill "$x_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
read -r -t 20 number <"$work/display" || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$number"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# openbox runs the command once it manages the screen, and ends when told to.
printf '%q ' "$@" >"$work/command"
cat >"$work/startup" <<SCRIPT
#!/usr/bin/env bash
bash -c "\$(cat '$work/command')" >'$work/output' 2>&1
echo \$? >'$work/status'
openbox --exit
SCRIPT
chmod +x "$work/startup"
HOME="$work" openbox --sm-disable --startup "$work/startup" 2>"$work/openbox.log" &
wm_pid=$!
wait "$wm_pid"
wm_pid=""
[[ -s "$work/status" ]] || { echo "openbox ended before the command:"; cat "$work/openbox.log"; exit 1; }
cat "$work/output"
exit "$(cat "$work/status")"
