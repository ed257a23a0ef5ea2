#!/usr/bin/env bash
# Prints the soak's site file: 100 sites, one in five misbehaving.
#   sites.sh CAMPORTS NGINXPORT PICS FULL
# CAMPORTS: the demo camera ports, comma-separated, the last one being the
# process that the soak kills and restarts.  Misbehaving sites stay off that
# one so that their outcomes are their own.  PICS: the picture directory;
# FULL: the directory on the full file system.
set -euo pipefail
IFS=, read -r -a ports <<<"$1"
nginx_port=$2
pics=$3
full=$4
cams=${#ports[@]}

# The kinds of misbehaviour, in the order the misbehaving sites take them.
faults=(slow=20 truncate=5000 reset=1 hang=1 empty=1 status=500 full slow=400
        truncate=5000 full slow=20 reset=1 hang=1 empty=1 status=500 full slow=400
        truncate=5000 full full)

k=0  # well-behaved sites so far
f=0  # misbehaving sites so far
for i in $(seq 1 100); do
  title=$(printf 'Site%03d' "$i")
  dir="$pics/$title"
  if ((i % 5 == 0)); then
    fault=${faults[f]}
    # Misbehaving sites use cameras of the processes that are never killed.
    port=${ports[f % (cams - 1)]}
    url="http://127.0.0.1:$port/cam$((f + 1)).jpg"
    case $fault in
      full) dir="$full/$title" ;;
      *) url="$url?$fault" ;;
    esac
    f=$((f + 1))
    naming=2
  else
    if ((k % 5 == 2)); then
      url="http://127.0.0.1:$nginx_port/s$((k % 16 + 1)).jpg"
    else
      url="http://127.0.0.1:${ports[k % cams]}/cam$((k / cams % 25 + 1)).jpg"
    fi
    naming=$((k % 3))
    k=$((k + 1))
  fi
  cat <<INI
[$title]
SiteTitle_Text=$title
ImageURL_Text=$url
ImageIntMins_Value=0
ImageIntSecs_Value=$((3 + i % 6))
ImageAuto_Checked=True
FileNaming_ItemIndex=$naming
FileNameMask_Text=yyyymmdd"-"hhnnss
FileSeqPrefix_Text=pic
FileSeqLen_Value=5
FileCaption_Checked=True
FileCaptMask_Text="$title "yyyy-mm-dd hh:nn:ss
FileBorder_Checked=True
FileEnhance_Checked=True
FileBright_Text=10
FileContrast_Text=1.2
FileSaveDir_Text=$dir
INI
done
