#compdef lumasong

# One command at a time; the options after it belong to that command.
_arguments -s \
  '(- *)'{-h,--help}'[show the options and exit]' \
  '(- *)'{-v,--version}'[show the version and exit]' \
  '--headless[run without a user interface]' \
  '(--list-displays --update-display --reset-display --remove-display --check-firmware --setup-display --check-for-updates --install-update)--set-plex-token[read the Plex token from standard input and store it]' \
  '--remove[with --set-plex-token: remove the stored token]' \
  '(--set-plex-token --update-display --reset-display --remove-display --check-firmware --setup-display --check-for-updates --install-update)--list-displays[list the displays the running Lumasong knows]' \
  '--json[with --list-displays: print JSON]' \
  '(--set-plex-token --list-displays --reset-display --remove-display --check-firmware --setup-display --check-for-updates --install-update)--update-display[update a display'"'"'s firmware]:MAC address or all:(all)' \
  '(--set-plex-token --list-displays --update-display --remove-display --check-firmware --setup-display --check-for-updates --install-update)--reset-display[reset a display to factory settings]:MAC address: ' \
  '(--set-plex-token --list-displays --update-display --reset-display --check-firmware --setup-display --check-for-updates --install-update)--remove-display[remove a display from the list]:MAC address: ' \
  '(--set-plex-token --list-displays --update-display --reset-display --remove-display --setup-display --check-for-updates --install-update)--check-firmware[check for new display firmware now]' \
  '(--set-plex-token --list-displays --update-display --reset-display --remove-display --check-firmware --check-for-updates --install-update)--setup-display[list displays in setup mode, or set one up over Bluetooth]' \
  '--ssid[with --setup-display: the WiFi network the display joins]:network: ' \
  '--feed[with --setup-display: the feed address given to the display]:address: ' \
  '--scan-seconds[with --setup-display: how long to look for displays]:seconds: ' \
  '(--set-plex-token --list-displays --update-display --reset-display --remove-display --check-firmware --setup-display --install-update)--check-for-updates[check for a new version now]' \
  '(--set-plex-token --list-displays --update-display --reset-display --remove-display --check-firmware --setup-display --check-for-updates)--install-update[install a new version of this AppImage]' \
  '::display name or address: '
