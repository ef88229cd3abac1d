# bash completion for kestrel-import, kestrel-catalogue and xlstool.
# Commands and options are read from the program's own --help, so the
# completion knows every option the installed program has.

_kestrel_tools()
{
    local cur prev words cword
    _init_completion || return

    local help
    help=$("$1" --help 2>/dev/null) || return

    # Lines of the "Commands:" and "Options:" sections, up to the next blank line.
    local commands options
    commands=$(sed -n '/^Commands:$/,/^$/{s/^  \([a-z][-a-z]*\).*/\1/p}' <<<"$help")
    options=$(sed -n '/^Options:$/,/^$/{s/^  \(-h, \)\{0,1\}\(--[-a-z]*\).*/\2/p}' <<<"$help")

    # The option before the cursor wants a value: a file for FILE, else nothing to offer.
    local wants
    wants=$(sed -n "/^Options:\$/,/^\$/{s/^  ${prev} \\([A-Z][A-Z0-9.]*\\).*/\\1/p}" <<<"$help" 2>/dev/null)
    if [[ -n $wants ]]; then
        [[ $wants == FILE* ]] && _filedir
        return
    fi

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif ((cword == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    else
        _filedir
    fi
} &&
    complete -F _kestrel_tools kestrel-import kestrel-catalogue xlstool
