# Quiet steps for the set-up scripts, sourced by them: one line per step, the step's whole output in a log
# under build/logs/, and only when a step fails the last lines of its log and the log's path.
#   run_step LABEL LOG COMMAND...    runs COMMAND with its output going to LOG
# A ninja build run as a step shows its "[done/total]" count in place on a terminal.

kyrel_logs=${KYREL_LOGS:-build/logs}

step_seconds() {
  local seconds=$1
  if [ "$seconds" -ge 60 ]; then
    printf '%d min %02d s' $((seconds / 60)) $((seconds % 60))
  else
    printf '%d s' "$seconds"
  fi
}

run_step() {
  local label=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  : >"$log"
  local started=$SECONDS terminal=0 status=0 line
  [ -t 1 ] && terminal=1
  printf '%s ... ' "$label"
  # Each line goes to the log; a terminal also sees the build's count refreshed on the step's line.
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line" >>"$log"
    if [ $terminal -eq 1 ] && [[ $line =~ ^\[([0-9]+/[0-9]+)\] ]]; then
      printf '\r%s ... %s ' "$label" "${BASH_REMATCH[1]}"
    fi
  done < <("$@" 2>&1; echo $? >"$log.status")
  status=$(cat "$log.status" 2>/dev/null || echo 1)
  rm -f "$log.status"
  local took
  took=$(step_seconds $((SECONDS - started)))
  [ $terminal -eq 1 ] && printf '\r%s ... ' "$label"
  if [ "$status" = 0 ]; then
    printf 'done in %s (log: %s)\n' "$took" "$log"
    return 0
  fi
  printf 'FAILED after %s\n' "$took"
  echo "---- last lines of $log"
  tail -n 40 "$log"
  echo "---- the whole output is in $log"
  return 1
}

# The npm packages of the web tests and figures (a DevTools client; the browser is Debian's chromium), once.
web_test_packages() {
  if [ ! -f tests/web/node_modules/puppeteer-core/package.json ]; then
    run_step "Installing the web tests' npm packages" "$kyrel_logs/web-npm.log" \
      npm ci --prefix tests/web --no-audit --no-fund
  fi
}
