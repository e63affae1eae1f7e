// Texts that the notification channel and the update prompts read through i18next
// (one namespace, "translation"; placeholders in i18next's double-brace form).

export const i18nResources = {
  vi: {
    translation: {
      channel: {
        tray: {
          title: 'Thông báo',
          empty: 'Chưa có thông báo nào',
          dismiss: 'Bỏ qua',
          markAllRead: 'Đánh dấu đã đọc tất cả',
          unread: 'Chưa đọc',
          unreadBadge: '{{count}} chưa đọc',
        },
        forceUpdate: {
          title: 'Cần cập nhật bản mới',
          body: [
            'Phiên bản đang dùng: {{current}}',
            'Yêu cầu tối thiểu: {{required}}',
            '',
            'Vui lòng cập nhật để tiếp tục sử dụng Korvel.',
          ].join('\n'),
          checkNow: 'Kiểm tra cập nhật',
          checking: 'Đang kiểm tra...',
          installNow: 'Cài đặt ngay',
          quit: 'Thoát ứng dụng',
        },
      },
      update: {
        tray: {
          title: 'Bản cập nhật {{version}}',
          readyBody: 'Đã tải xong. Bấm Cài đặt — phần mềm sẽ tự đóng, cập nhật rồi mở lại.',
          downloading: 'Đang tải bản cập nhật... {{percent}}%',
          preparing: 'Đang chuẩn bị bản cập nhật...',
          install: 'Cài đặt',
          installing: 'Đang cài đặt...',
        },
      },
    },
  },
  en: {
    translation: {
      channel: {
        tray: {
          title: 'Notifications',
          empty: 'No notifications yet',
          dismiss: 'Dismiss',
          markAllRead: 'Mark all as read',
          unread: 'Unread',
          unreadBadge: '{{count}} unread',
        },
        forceUpdate: {
          title: 'Update required',
          body: [
            'Current version: {{current}}',
            'Minimum required: {{required}}',
            '',
            'Please update to continue using Korvel.',
          ].join('\n'),
          checkNow: 'Check for update',
          checking: 'Checking...',
          installNow: 'Install now',
          quit: 'Quit',
        },
      },
      update: {
        tray: {
          title: 'Update {{version}}',
          readyBody: 'Downloaded. Click Install — the app will close, update, then reopen.',
          downloading: 'Downloading update... {{percent}}%',
          preparing: 'Preparing update...',
          install: 'Install',
          installing: 'Installing...',
        },
      },
    },
  },
} as const;
