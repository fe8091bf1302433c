# shellcheck shell=sh
# Masking of credentials in kernel parameters and mount options: awk functions,
# to be put in front of a script's own awk program.
#
# Whoever can read the machine can read these texts, but a stored result is
# read by more people and for longer. The rules would rather hide too much than
# too little.

# shellcheck disable=SC2016,SC2034 # the dollars belong to awk; used by others
mask_awk='
  # Whether the value of a parameter of this name is a secret. Words that only
  # contain "pass" (iommu.passthrough, bypass) or "key" (keymap) are none.
  function is_secret_name(name) {
    name = tolower(name)
    return name ~ /passw(or)?d|passphrase|passhash|pwhash|secret|token|credential/ ||
           name ~ /(key|psk|pwd|pw|[^y]pass|^pass)$/ || name ~ /(access|api|private|shared)[-_.]?key/ ||
           name ~ /(^|[^a-z])(auth|sig|signature)$/
  }

  # scheme://user:password@host  ->  scheme://(masked)@host
  function mask_urls(text,    done) {
    done = ""
    while (match(text, /:\/\/[^\/ ]+@/)) {
      done = done substr(text, 1, RSTART + 2) "(masked)@"
      text = substr(text, RSTART + RLENGTH)
    }
    return done text
  }

  # iscsi:user:password@target  ->  iscsi:(masked)@target
  function mask_iscsi(text) {
    if (!match(text, /iscsi:[^@]+@/)) return text
    return substr(text, 1, RSTART + 5) "(masked)@" substr(text, RSTART + RLENGTH)
  }

  # user:password@host:/x  ->  (masked)@host:/x. No NID of Lustre looks so, since
  # its address comes in front of the first colon: 10.0.0.1@o2ib:10.0.0.2@o2ib.
  function mask_user(text,    done) {
    done = ""
    while (match(text, /(^|[=,])[^\/=,:@() ]+:[^\/@,() ]+@/)) {
      if (substr(text, RSTART, 1) ~ /[=,]/) { RSTART++; RLENGTH-- }
      done = done substr(text, 1, RSTART - 1) "(masked)@"
      text = substr(text, RSTART + RLENGTH)
    }
    return done text
  }

  # a=1,password=x,b=2  ->  a=1,password=(masked),b=2
  function mask_options(text,    done, name) {
    done = ""
    while (match(text, /[A-Za-z0-9_.-]+=/)) {
      name = substr(text, RSTART, RLENGTH - 1)
      done = done substr(text, 1, RSTART + RLENGTH - 1)
      text = substr(text, RSTART + RLENGTH)
      if (is_secret_name(name) && match(text, /^("[^"]*"?|[^,;&"]+)/)) {
        done = done "(masked)"
        text = substr(text, RLENGTH + 1)
      }
    }
    return done text
  }

  function mask_text(text) { return mask_options(mask_user(mask_iscsi(mask_urls(text)))) }'
