#!/usr/bin/env bash
# Starts CUPS with a PDF queue "PDF" (cups-pdf) as the default printer, for
# the printing tests. Idempotent: a running cupsd and an existing queue are
# kept. Printed jobs arrive as PDF files in the folder named by the Out
# setting of /etc/cups/cups-pdf.conf (${HOME}/PDF for the job's user).
set -euo pipefail
# cupsd and lpadmin live in sbin, which a plain user PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"
if ! command -v cupsd > /dev/null || [ ! -e /usr/lib/cups/backend/cups-pdf ]; then
  echo "cups.sh: cups and printer-driver-cups-pdf are not installed" >&2
  exit 1
fi
if [ ! -S /run/cups/cups.sock ] || ! lpstat -r 2>/dev/null | grep -q "is running"; then
  mkdir -p /run/cups
  cupsd
  for _ in $(seq 100); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
fi
lpstat -r | grep -q "is running" || { echo "cups.sh: cupsd did not start" >&2; exit 1; }
if ! lpstat -p PDF > /dev/null 2>&1; then
  ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  [ -e "$ppd" ] || ppd=lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
  if [ -e "$ppd" ]; then
    lpadmin -p PDF -v cups-pdf:/ -P "$ppd" -E
  else
    lpadmin -p PDF -v cups-pdf:/ -m "$ppd" -E
  fi
fi
cupsenable PDF 2>/dev/null || true
cupsaccept PDF 2>/dev/null || true
lpadmin -d PDF
lpstat -d
