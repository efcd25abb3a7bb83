# bash completion for tagloom-cli. The options come from the program's own
# --help, so the completion knows every option the installed program has.

_tagloom_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "  -j, --jobs N" and "      --format N": the long name and its value.
  local help
  help=$("${COMP_WORDS[0]}" --help 2>/dev/null |
    sed -n 's/^ \{2,6\}\(-[A-Za-z], \)\{0,1\}\(--[a-z-]*\)\( \([A-Z]*\)\)\{0,1\}.*/\1\2 \4/p')
  local line short long value
  while read -r short long value; do
    if [[ $short != -?, ]]; then
      value=$long long=$short short=
    fi
    if [[ -n $prev && ( $prev == "$long" || $prev == "${short%,}" ) ]]; then
      if [[ $value == FILE ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        return
      elif [[ -n $value ]]; then
        COMPREPLY=()
        return
      fi
    fi
  done <<<"$help"
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(sed 's/^-[A-Za-z], //; s/ .*//' <<<"$help")" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _tagloom_cli tagloom-cli
